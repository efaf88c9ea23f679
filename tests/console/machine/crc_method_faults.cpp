/*
 * Compares each supported CRC-32 method with a plain bit-by-bit reference and returns every
 * disagreement as text, so an empty list means that all agreed. The inputs are noise, zeros and
 * ones, taken at many lengths, start offsets and running CRCs. The frame check is then held to the
 * same reference. Unsupported methods are skipped, and the list of names shows which ones were
 * really tried.
 */
#include "tests/console/machine/crc_method_faults.h"

#include <cstdint>

#include "console/machine/frame_crc.h"
#include "console/session/frame_output.h"

namespace {

// Takes and returns the finished, inverted form: the first inversion undoes the last one of the
// call before, so pieces can be chained and a length of zero returns crc unchanged.
uint32_t bitwiseCrc(uint32_t crc, const uint8_t* data, size_t length) {
  uint32_t reg = ~crc;
  for (size_t i = 0; i < length; ++i) {
    reg ^= data[i];
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
  }
  return ~reg;
}

std::vector<uint8_t> noise(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

constexpr size_t kFrameBytes = kShownWidth * kShownHeight * 2;
constexpr size_t kLengths[] = {0,   1,   2,   3,   4,   5,   7,   8,   9,    15,   16,   17,  31,
                               32,  33,  63,  64,  65,  79,  80,  127, 128,  129,  191,  255, 256,
                               257, 271, 511, 512, 513, 1000, 4097, kFrameBytes};
constexpr size_t kStarts[] = {0, 1, 2, 3, 5, 8};
constexpr uint32_t kCrcsSoFar[] = {0, 0x12345678u, 0xFFFFFFFFu};

}  // namespace

std::vector<std::string> crcMethodsChecked() {
  std::vector<std::string> names;
  for (const CrcMethod& method : crc32Methods())
    if (method.supported()) names.push_back(method.name);
  return names;
}

std::vector<std::string> crcMethodFaults() {
  std::vector<std::string> faults;
  const std::vector<uint8_t> data = noise(kFrameBytes + 16, 7);
  const std::vector<uint8_t> zeros(4097 + 16, 0x00), ones(4097 + 16, 0xFF);
  for (const CrcMethod& method : crc32Methods()) {
    if (!method.supported()) continue;
    for (const std::vector<uint8_t>* bytes : {&data, &zeros, &ones}) {
      for (size_t length : kLengths) {
        // The 8 is the largest start offset, so no start can run past the buffer.
        if (length + 8 > bytes->size()) continue;
        for (size_t start : kStarts) {
          for (uint32_t soFar : kCrcsSoFar) {
            const uint8_t* at = bytes->data() + start;
            const uint32_t got = method.update(soFar, at, length), want = bitwiseCrc(soFar, at, length);
            if (got != want)
              faults.push_back(std::string(method.name) + ": " + std::to_string(length) + " bytes from " +
                               std::to_string(start) + " after " + std::to_string(soFar) + ": " +
                               std::to_string(got) + ", not " + std::to_string(want));
          }
        }
      }
    }
    // This published check value does not depend on the reference above, so a mistake shared with
    // it would still show.
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    if (method.update(0, check, sizeof check) != 0xCBF43926u)
      faults.push_back(std::string(method.name) + ": the check value of \"123456789\"");
  }
  // The frame check: a frame's memory as little-endian pixels.
  std::vector<uint16_t> frame(kFrameBytes / 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  if (frameCrc32(frame.data()) != bitwiseCrc(0, data.data(), kFrameBytes)) faults.push_back("the frame check");
  return faults;
}
