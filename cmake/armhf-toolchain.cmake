# Today's Linux handhelds, 32-bit ARM (Debian armhf: ARMv7-A, Thumb-2,
# VFPv3-D16 hard float): the libretro core with Debian's cross compilers.
set(QUIBBO_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUIBBO_HANDHELD_ARCH armhf)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/handheld-cross.cmake)
