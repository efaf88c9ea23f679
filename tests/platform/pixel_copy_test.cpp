#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
