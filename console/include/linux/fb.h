#pragma once
// The browser's C library has no kernel headers; the framebuffer interface is
// the one the console build declares for its own bare C library.
#include "platform/device/include/linux/fb.h"
