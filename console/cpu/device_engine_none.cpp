// The main-processor engine for builds without the Unicorn CPU emulator
// (Windows, the browser, the console's own compiler): there is none, and
// asking for it says so.
#include "console/cpu/device_engine.h"

#include <cstdlib>

bool deviceImageLoad(const std::string&, const DeviceImageOptions&, std::string& error) {
  error = "this build has no CPU emulator to run a console program";
  return false;
}

void deviceImageRun() { std::abort(); }  // never reached: loading failed

bool deviceImageRead(const char*, uint32_t, void*, uint32_t) { return false; }
