# What the handheld toolchain files share: Debian's cross compilers for
# QUIBBO_CROSS_TRIPLET (set by the file that includes this), at Debian's
# defaults for the architecture, so the core runs on any of its processors.
# Only the libretro core and its script player are built (no window, launcher
# or suite); scripts/check-libretro-arm checks them under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUIBBO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUIBBO_CROSS_TRIPLET}-g++)
set(CMAKE_AR ${QUIBBO_CROSS_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUIBBO_CROSS_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${QUIBBO_CROSS_TRIPLET}-strip CACHE FILEPATH "")

# zlib (packed states and rounds), built for the architecture from Debian's
# source by scripts/fetch-handheld-zlib into QUIBBO_HANDHELD_PREFIX/ARCH
# (default ~/.cache/quibbo/handheld/ARCH): static and position-independent,
# linked into the core.
include(${CMAKE_CURRENT_LIST_DIR}/QuibboCacheDir.cmake)
quibbo_cache_dir(QUIBBO_HANDHELD_PREFIX QUIBBO_HANDHELD_PREFIX handheld
  "Where scripts/fetch-handheld-zlib installed zlib, a folder per architecture")
set(QUIBBO_HANDHELD_ZLIB_PREFIX ${QUIBBO_HANDHELD_PREFIX}/${QUIBBO_HANDHELD_ARCH})

# Libraries and headers from the cross tools and that prefix only.
set(CMAKE_FIND_ROOT_PATH ${QUIBBO_HANDHELD_ZLIB_PREFIX} /usr/${QUIBBO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUIBBO_LIBRETRO_ONLY ON CACHE BOOL "Build only the libretro core and its script player" FORCE)
set(QUIBBO_LTO OFF CACHE BOOL "Link-time optimisation: none for the cross builds" FORCE)
