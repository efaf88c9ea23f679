# Today's Linux handhelds, 64-bit ARM (Debian arm64: ARMv8-A), with Debian's cross
# compilers: the libretro core and its script player only (no window,
# launcher or suite), checked under qemu-user by scripts/check-libretro-arm.
# Debian's defaults for the architecture, so the core runs on any of its
# processors.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_AR aarch64-linux-gnu-ar CACHE FILEPATH "")
set(CMAKE_RANLIB aarch64-linux-gnu-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP aarch64-linux-gnu-strip CACHE FILEPATH "")

# Libraries and headers from the cross tools only.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUIBBO_LIBRETRO_ONLY ON CACHE BOOL "Build only the libretro core and its script player" FORCE)
set(QUIBBO_LTO OFF CACHE BOOL "Link-time optimisation: none for the cross builds" FORCE)
