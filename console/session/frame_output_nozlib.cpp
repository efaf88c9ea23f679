// Frame pictures for builds without zlib (the console's compiler, which runs
// the replay under qemu-arm, and the page) and for the handhelds' core: none;
// the frame checks are in frame_crc.cpp.
#include <cerrno>

#include "console/session/frame_output.h"

bool writeFramePng(const std::string&, const uint16_t*) {
  errno = ENOTSUP;
  return false;
}
