// Any bytes as an input script: refused with a reason, or parsed into steps
// that every frame can be looked up in.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/session/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputScript script;
  std::string error;
  if (!script.parse(std::string(reinterpret_cast<const char*>(data), size), error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (uint32_t frame : {0u, 1u, 119u, 120u, 7700u, 0xFFFFFFFFu}) script.at(frame);
  return 0;
}
