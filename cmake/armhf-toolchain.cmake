# Today's Linux handhelds, 32-bit ARM (Debian armhf: ARMv7-A, Thumb-2, VFPv3-D16 hard float), with Debian's cross
# compilers: the libretro core and its script player only (no window,
# launcher or suite), checked under qemu-user by scripts/check-libretro-arm.
# Debian's defaults for the architecture, so the core runs on any of its
# processors.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_AR arm-linux-gnueabihf-ar CACHE FILEPATH "")
set(CMAKE_RANLIB arm-linux-gnueabihf-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP arm-linux-gnueabihf-strip CACHE FILEPATH "")

# Libraries and headers from the cross tools only.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUIBBO_LIBRETRO_ONLY ON CACHE BOOL "Build only the libretro core and its script player" FORCE)
set(QUIBBO_LTO OFF CACHE BOOL "Link-time optimisation: none for the cross builds" FORCE)
