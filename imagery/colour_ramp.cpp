#include "imagery/colour_ramp.h"

namespace {

// Table channels stay within levels 0..255.99: only the entries a segment
// writes past its own end can overshoot, and the next segment overwrites
// those, except past the last stop of a ramp that ends before 4088.
constexpr int32_t kChannelMaxFp16 = 0xffffff;

int32_t clampChannel(int32_t fp16) {
  return fp16 < 0 ? 0 : (fp16 > kChannelMaxFp16 ? kChannelMaxFp16 : fp16);
}

}  // namespace

void ColourRamp::reset() { stopCount = 0; }

void ColourRamp::addStop(int32_t redFp16, int32_t greenFp16, int32_t blueFp16, int32_t pos) {
  if (stopCount >= kRampMaxStops) return;
  stopRed[stopCount] = redFp16;
  stopGreen[stopCount] = greenFp16;
  stopBlue[stopCount] = blueFp16;
  stopPos[stopCount] = pos;
  ++stopCount;
}

// Each segment writes n + 2 entries from the entry of its first stop: the two
// past its end close the gaps that rounding positions down to multiples of 8
// would leave, and the next segment overwrites them from its own first entry.
void ColourRamp::build() {
  for (int i = 1; i < stopCount; ++i) {
    int32_t n = (stopPos[i] - stopPos[i - 1]) >> 3;
    int32_t stepRed = 0, stepGreen = 0, stepBlue = 0;  // fp16 per entry
    if (n != 0) {
      stepRed = (stopRed[i] - stopRed[i - 1]) / n;
      stepGreen = (stopGreen[i] - stopGreen[i - 1]) / n;
      stepBlue = (stopBlue[i] - stopBlue[i - 1]) / n;
    }
    int32_t k0 = stopPos[i - 1] >> 3;
    for (int32_t j = 0; j <= n + 1; ++j) {
      int32_t k = k0 + j;
      if (k >= kRampEntries) break;
      if (k < 0) continue;  // a stop before position 0: nothing to write there
      red[k] = clampChannel(stopRed[i - 1] + j * stepRed);
      green[k] = clampChannel(stopGreen[i - 1] + j * stepGreen);
      blue[k] = clampChannel(stopBlue[i - 1] + j * stepBlue);
      packed[k] = packRgb565(red[k], green[k], blue[k]);
    }
  }
}

void ColourRamp::setFadeTowards(const ColourRamp& target, int32_t steps) {
  for (int k = 0; k < kRampEntries; ++k) {
    fadeRed[k] = (target.red[k] - red[k]) / steps;
    fadeGreen[k] = (target.green[k] - green[k]) / steps;
    fadeBlue[k] = (target.blue[k] - blue[k]) / steps;
  }
}
