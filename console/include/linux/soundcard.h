#pragma once
// The browser's C library has no kernel headers; the sound device interface is
// the one the console build declares for its own bare C library.
#include "platform/device/include/linux/soundcard.h"
