# Today's Linux handhelds, 64-bit ARM (Debian arm64: ARMv8-A): the libretro
# core with Debian's cross compilers.
set(QUIBBO_CROSS_TRIPLET aarch64-linux-gnu)
set(QUIBBO_HANDHELD_ARCH arm64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/handheld-cross.cmake)
