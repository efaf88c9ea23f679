// The frame check against zlib's CRC-32: every length around the 16-, 64-,
// 128- and 256-byte blocks of the folding paths, any start address, and a
// continued CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "console/machine/frame_crc.h"
#include "console/session/frame_output.h"
#include "tests/console/machine/crc_method_faults.h"

namespace {

std::vector<uint8_t> noise(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

uint32_t zlibCrc(uint32_t crc, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

TEST(FrameCrc, MatchesZlibForEveryLengthAndAlignment) {
  const size_t lengths[] = {0, 1, 3, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 257, 271, 511, 512, 513, 1000, 4097};
  std::vector<uint8_t> data = noise(4097 + 16, 7);
  for (size_t length : lengths) {
    for (size_t start : {0, 1, 3, 8}) {
      const uint8_t* at = data.data() + start;
      EXPECT_EQ(crc32Update(0, at, length), zlibCrc(0, at, length)) << length << " from " << start;
      // Continued from a CRC so far, as over a frame's rows.
      EXPECT_EQ(crc32Update(0x12345678u, at, length), zlibCrc(0x12345678u, at, length)) << length;
    }
  }
  std::vector<uint8_t> zeros(1000, 0), ones(1000, 0xFF);
  EXPECT_EQ(crc32Update(0, zeros.data(), zeros.size()), zlibCrc(0, zeros.data(), zeros.size()));
  EXPECT_EQ(crc32Update(0, ones.data(), ones.size()), zlibCrc(0, ones.data(), ones.size()));
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32Update(0, check, sizeof check), 0xCBF43926u);  // the CRC-32 check value
}

// Each method this processor has, not only the one crc32Update takes.
TEST(FrameCrc, EveryMethodMatchesTheBitwiseReference) {
  const std::vector<std::string> checked = crcMethodsChecked();
  ASSERT_GE(checked.size(), 2u);  // the table and slicing by 8 run everywhere
  for (const std::string& fault : crcMethodFaults()) ADD_FAILURE() << fault;
}

TEST(FrameCrc, AFrameIsItsLittleEndianBytes) {
  constexpr size_t kPixels = kShownWidth * kShownHeight;
  std::vector<uint8_t> bytes = noise(kPixels * 2, 99);
  std::vector<uint16_t> frame(kPixels);
  for (size_t i = 0; i < kPixels; ++i) frame[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  EXPECT_EQ(frameCrc32(frame.data()), zlibCrc(0, bytes.data(), bytes.size()));
}

}  // namespace
