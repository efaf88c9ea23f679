#include "imagery/colour_ramp.h"

namespace {

// Table channels stay within levels 0..255.99: only the entries a segment
// writes past its own end can overshoot, and the next segment overwrites
// those, except past the last stop of a ramp that ends before 4088.
constexpr int32_t kChannelMaxFp16 = fp16(256) - 1;

int32_t clampChannel(int32_t channelFp16) {
  return channelFp16 < 0 ? 0 : (channelFp16 > kChannelMaxFp16 ? kChannelMaxFp16 : channelFp16);
}

}  // namespace

void ColourRamp::reset() { stopCount = 0; }

void ColourRamp::addStop(int32_t red, int32_t green, int32_t blue, int32_t pos) {
  if (stopCount >= kRampMaxStops) return;
  stopRedFp16[stopCount] = red;
  stopGreenFp16[stopCount] = green;
  stopBlueFp16[stopCount] = blue;
  stopPos[stopCount] = pos;
  ++stopCount;
}

// Each segment writes n + 2 entries from the entry of its first stop: the two
// past its end close the gaps that rounding positions down to multiples of 8
// would leave, and the next segment overwrites them from its own first entry.
void ColourRamp::build() {
  for (int i = 1; i < stopCount; ++i) {
    int32_t n = (stopPos[i] - stopPos[i - 1]) >> 3;
    int32_t stepRedFp16 = 0, stepGreenFp16 = 0, stepBlueFp16 = 0;  // per entry
    if (n != 0) {
      stepRedFp16 = (stopRedFp16[i] - stopRedFp16[i - 1]) / n;
      stepGreenFp16 = (stopGreenFp16[i] - stopGreenFp16[i - 1]) / n;
      stepBlueFp16 = (stopBlueFp16[i] - stopBlueFp16[i - 1]) / n;
    }
    int32_t k0 = stopPos[i - 1] >> 3;
    for (int32_t j = 0; j <= n + 1; ++j) {
      int32_t k = k0 + j;
      if (k >= kRampEntries) break;
      if (k < 0) continue;  // a stop before position 0: nothing to write there
      redFp16[k] = clampChannel(stopRedFp16[i - 1] + j * stepRedFp16);
      greenFp16[k] = clampChannel(stopGreenFp16[i - 1] + j * stepGreenFp16);
      blueFp16[k] = clampChannel(stopBlueFp16[i - 1] + j * stepBlueFp16);
      packed[k] = packRgb565(redFp16[k], greenFp16[k], blueFp16[k]);
    }
  }
}

void ColourRamp::setFadeTowards(const ColourRamp& target, int32_t steps) {
  for (int k = 0; k < kRampEntries; ++k) {
    fadeRedFp16[k] = (target.redFp16[k] - redFp16[k]) / steps;
    fadeGreenFp16[k] = (target.greenFp16[k] - greenFp16[k]) / steps;
    fadeBlueFp16[k] = (target.blueFp16[k] - blueFp16[k]) / steps;
  }
}
