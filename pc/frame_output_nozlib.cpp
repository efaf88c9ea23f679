// Frame checks for builds without zlib (the console's compiler, which runs the
// replay under qemu-arm): the same CRC-32 as zlib's, computed here; no PNG.
#include <array>
#include <cerrno>

#include "pc/frame_output.h"

namespace {

// CRC-32 as zlib computes it: reflected, polynomial 0xEDB88320, initial and
// final value 0xFFFFFFFF; one table entry per byte value.
constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crcByte(uint32_t crc, uint8_t byte) { return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

}  // namespace

uint32_t frameCrc32(const uint16_t* frame) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < kShownWidth * kShownHeight; ++i) {
    crc = crcByte(crc, static_cast<uint8_t>(frame[i]));  // little-endian pixels
    crc = crcByte(crc, static_cast<uint8_t>(frame[i] >> 8));
  }
  return crc ^ 0xFFFFFFFFu;
}

bool writeFramePng(const std::string&, const uint16_t*) {
  errno = ENOTSUP;
  return false;
}
