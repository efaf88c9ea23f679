# The console: an ARM920T (ARMv4T, no floating point) running a Linux kernel of
# the old ARM ABI. Debian's bare-metal compiler and C library target it; our own
# start-up code and system-call layer (platform/device) stand in for a system
# C library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_AR arm-none-eabi-ar CACHE FILEPATH "")
set(CMAKE_RANLIB arm-none-eabi-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP arm-none-eabi-strip CACHE FILEPATH "")

# Test programs need the start-up code, which is ours: check the compiler by
# building a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(QUIBBO_TARGET_FLAGS "-march=armv4t -marm -mfloat-abi=soft")
# Fixed-width integer types as on the console's Linux, and the POSIX parts of
# the C library's headers, for every source (see the header).
get_filename_component(QUIBBO_CONSOLE_TYPES ${CMAKE_CURRENT_LIST_DIR}/../platform/device/console_types.h ABSOLUTE)
set(QUIBBO_SOURCE_FLAGS "-include ${QUIBBO_CONSOLE_TYPES} -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${QUIBBO_TARGET_FLAGS} ${QUIBBO_SOURCE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QUIBBO_TARGET_FLAGS} ${QUIBBO_SOURCE_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${QUIBBO_TARGET_FLAGS}")
# Static, with our own _start; unused sections are dropped.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostartfiles -Wl,--gc-sections")

# Nothing from the host: libraries and headers come from the cross tools only.
set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUIBBO_DEVICE ON CACHE BOOL "Build quibbo.gpe for the console" FORCE)
