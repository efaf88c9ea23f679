# A compiler cache (Debian's ccache) when the machine has one: the three PC
# presets and every clone of the tree share it, so a second build after a small
# change recompiles only what changed. The cache lives in ccache's own place
# (~/.cache/ccache). Paths are made relative to the source folder and the build
# folder is not hashed, so a fresh clone elsewhere hits what another clone left.
# -DQUIBBO_CCACHE=OFF turns it off.
option(QUIBBO_CCACHE "Compile through ccache when it is installed" ON)
if(QUIBBO_CCACHE AND NOT QUIBBO_WEB AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QUIBBO_CCACHE_PROGRAM ccache)
  if(QUIBBO_CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=true ${QUIBBO_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()
