#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pixel_copy.h"

namespace {

// Every start (either parity of either address) and every length around the
// word and cache-line steps: exactly the run is copied, nothing around it.
TEST(PixelCopy, CopiesExactlyTheRunForEveryAlignment) {
  constexpr int kGuard = 20;
  const int counts[] = {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 316, 320, 321};
  alignas(32) uint16_t source[400];
  for (int i = 0; i < 400; ++i) source[i] = static_cast<uint16_t>(0x1000 + i * 7);
  for (int targetOffset = 0; targetOffset < 4; ++targetOffset) {
    for (int sourceOffset = 0; sourceOffset < 4; ++sourceOffset) {
      for (int count : counts) {
        alignas(32) uint16_t target[400];
        std::fill_n(target, 400, uint16_t{0xBEEF});
        copyPixels(target + kGuard + targetOffset, source + sourceOffset, count);
        for (int i = 0; i < 400; ++i) {
          const int k = i - kGuard - targetOffset;
          const uint16_t expected = k >= 0 && k < count ? source[sourceOffset + k] : uint16_t{0xBEEF};
          ASSERT_EQ(target[i], expected) << "target +" << targetOffset << ", source +" << sourceOffset
                                         << ", " << count << " pixels, at " << i;
        }
      }
    }
  }
}

// Rectangles between surfaces of different pitches, even ones (every row
// aligned as the first) and odd ones (rows alternate): each row lands at its
// own pitch, and nothing outside the rectangle changes.
TEST(PixelCopy, RowsLandAtTheirPitches) {
  struct Case {
    int targetPitch, sourcePitch, targetOffset, sourceOffset, width, rows;
  };
  const Case cases[] = {
      {448, 320, 64, 0, 320, 5}, {448, 320, 65, 1, 37, 4}, {320, 448, 0, 64, 33, 3},
      {101, 320, 0, 0, 40, 4},   {320, 99, 1, 1, 40, 4},   {448, 320, 2, 0, 17, 3},
      {448, 320, 0, 0, 0, 3},    {448, 320, 0, 0, 16, 0},
  };
  std::vector<uint16_t> source(3000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(0x2000 + i * 13);
  for (const Case& c : cases) {
    std::vector<uint16_t> target(3000, 0xBEEF);
    copyPixelRows(target.data() + c.targetOffset, c.targetPitch, source.data() + c.sourceOffset, c.sourcePitch,
                  c.width, c.rows);
    for (int i = 0; i < static_cast<int>(target.size()); ++i) {
      const int k = i - c.targetOffset, row = k / c.targetPitch, column = k % c.targetPitch;
      const bool inside = k >= 0 && row < c.rows && column < c.width;
      const uint16_t expected = inside ? source[c.sourceOffset + row * c.sourcePitch + column] : uint16_t{0xBEEF};
      ASSERT_EQ(target[i], expected) << "pitches " << c.targetPitch << "/" << c.sourcePitch << ", width " << c.width
                                     << ", at " << i;
    }
  }
}

}  // namespace
