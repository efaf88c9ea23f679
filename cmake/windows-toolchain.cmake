# Windows, 64-bit, with Debian's MinGW-w64 cross compilers (the posix thread
# model, for std::thread and std::mutex). The libraries the window needs
# (SDL2, SDL2_ttf, FreeType, inih, zlib) are built for Windows from Debian's
# own source packages by scripts/fetch-windows-libs into
# QUIBBO_WINDOWS_PREFIX (default ~/.cache/quibbo/windows); nothing is found
# in the host's own folders. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUIBBO_WINDOWS_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QUIBBO_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIBBO_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIBBO_WINDOWS_TRIPLET}-windres)
set(CMAKE_AR ${QUIBBO_WINDOWS_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUIBBO_WINDOWS_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${QUIBBO_WINDOWS_TRIPLET}-strip CACHE FILEPATH "")

if(NOT QUIBBO_WINDOWS_PREFIX)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(QUIBBO_WINDOWS_PREFIX "$ENV{XDG_CACHE_HOME}/quibbo/windows")
  else()
    set(QUIBBO_WINDOWS_PREFIX "$ENV{HOME}/.cache/quibbo/windows")
  endif()
endif()
set(QUIBBO_WINDOWS_PREFIX "${QUIBBO_WINDOWS_PREFIX}" CACHE PATH "Where scripts/fetch-windows-libs installed the Windows libraries")

# Libraries and headers from the cross tools and the fetched libraries only.
set(CMAKE_FIND_ROOT_PATH /usr/${QUIBBO_WINDOWS_TRIPLET} ${QUIBBO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the fetched libraries' .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${QUIBBO_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# Tests and tools built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)  # the build sets cmake/wine-run, with a prefix of its own

set(QUIBBO_LTO OFF CACHE BOOL "Link-time optimisation: none for the Windows build" FORCE)

# The C and C++ runtimes and the thread library linked in: quibbo.exe, the
# core DLL and the tests need no MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
