#include "imagery/colour_ramp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Level3 {
  int32_t red, green, blue;
};

// Ramps are 14 KB; keep them off the test's stack.
std::unique_ptr<ColourRamp> makeRamp(std::initializer_list<std::pair<Level3, int32_t>> stops) {
  auto ramp = std::make_unique<ColourRamp>();
  *ramp = {};
  for (const auto& [c, pos] : stops) ramp->addStop(fp16(c.red), fp16(c.green), fp16(c.blue), pos);
  ramp->build();
  return ramp;
}

TEST(ColourRamp, StartUpRampEntries) {
  auto ramp = makeRamp({{{0, 0, 100}, 0}, {{120, 0, 250}, 4096}});
  EXPECT_EQ(ramp->colourAt(0), 0x000c);
  EXPECT_EQ(ramp->colourAt(256 * 8), 0x3815);
  EXPECT_EQ(ramp->colourAt(511 * 8), 0x701f);
  EXPECT_EQ(ramp->redFp16[256], fp16(60));
  EXPECT_EQ(ramp->blueFp16[256], fp16(175));
  EXPECT_EQ(ramp->redFp16[1] - ramp->redFp16[0], 15360);   // 120 levels over 512 entries
  EXPECT_EQ(ramp->blueFp16[1] - ramp->blueFp16[0], 19200);
}

TEST(ColourRamp, PositionsMapToEntriesOfEight) {
  // Entry k gets a unique colour: blue = k & 31, green = k >> 5.
  ColourRamp ramp = {};
  for (int k = 0; k < kRampEntries; ++k) ramp.packed[k] = static_cast<uint16_t>((k >> 5) << 5 | (k & 31));
  struct Case {
    int32_t pos;
    int entry;
  };
  const Case cases[] = {{0, 0}, {7, 0}, {8, 1}, {4087, 510}, {4088, 511}, {4095, 511}, {4096, 511}, {100000, 511}};
  for (const Case& c : cases) EXPECT_EQ(ramp.colourAt(c.pos), ramp.packed[c.entry]) << "position " << c.pos;
}

TEST(ColourRamp, FewerThanTwoStopsBuildNothing) {
  for (int stops = 0; stops < 2; ++stops) {
    auto ramp = makeRamp({{{0, 0, 100}, 0}, {{120, 0, 250}, 4096}});
    ColourRamp before = *ramp;
    ramp->reset();
    if (stops == 1) ramp->addStop(fp16(255), fp16(255), fp16(255), 0);
    ramp->build();
    EXPECT_EQ(0, std::memcmp(ramp->packed, before.packed, sizeof before.packed)) << stops << " stops";
    EXPECT_EQ(0, std::memcmp(ramp->redFp16, before.redFp16, sizeof before.redFp16)) << stops << " stops";
  }
}

TEST(ColourRamp, CloseStopsAndUnalignedStopsLeaveNoGaps) {
  // Stops 4 apart: that segment has no steps and writes the earlier colour
  // into two entries, which the next segment overwrites from its first entry.
  auto ramp = makeRamp({{{255, 0, 0}, 0}, {{0, 255, 0}, 2044}, {{0, 0, 255}, 2048}, {{0, 0, 255}, 4096}});
  EXPECT_EQ(ramp->colourAt(2040), packRgb565(ramp->redFp16[255], ramp->greenFp16[255], ramp->blueFp16[255]));
  EXPECT_EQ(ramp->colourAt(2044), packRgb565(0, fp16(255), 0));  // entry 255: the 2044 stop
  EXPECT_EQ(ramp->colourAt(2048), packRgb565(0, 0, fp16(255)));  // entry 256: the next segment
  // Unaligned stops: every entry between the first and last stop is written.
  ColourRamp poisoned = {};
  for (uint16_t& p : poisoned.packed) p = 0xdead;
  poisoned.addStop(0, 0, 0, 0);
  poisoned.addStop(fp16(200), fp16(200), fp16(200), 1001);
  poisoned.addStop(fp16(40), fp16(40), fp16(40), 3003);
  poisoned.addStop(fp16(250), fp16(250), fp16(250), 4096);
  poisoned.build();
  for (int k = 0; k < kRampEntries; ++k) EXPECT_NE(poisoned.packed[k], 0xdead) << "entry " << k;
}

TEST(ColourRamp, ShortRebuildKeepsOlderEntriesBeyondItsEnd) {
  auto ramp = makeRamp({{{0, 0, 100}, 0}, {{120, 0, 250}, 4096}});
  ColourRamp before = *ramp;
  ramp->reset();
  ramp->addStop(fp16(255), 0, 0, 0);
  ramp->addStop(fp16(255), 0, 0, 1024);  // entries 0..129 written
  ramp->build();
  EXPECT_EQ(ramp->colourAt(1024), packRgb565(fp16(255), 0, 0));
  EXPECT_EQ(ramp->colourAt(129 * 8), packRgb565(fp16(255), 0, 0));
  for (int k = 130; k < kRampEntries; ++k) ASSERT_EQ(ramp->packed[k], before.packed[k]) << "entry " << k;
}

TEST(ColourRamp, EntriesPastAFallingLastStopStayInRange) {
  // The entry one past a last stop below 4088 continues the slope: it must
  // not wrap round to a bright colour when the slope falls below zero.
  auto ramp = makeRamp({{{255, 255, 255}, 0}, {{0, 0, 0}, 2048}});
  EXPECT_EQ(ramp->colourAt(2048), 0x0000);
  EXPECT_EQ(ramp->colourAt(2056), 0x0000);
  EXPECT_GE(ramp->redFp16[257], 0);
}

TEST(ColourRamp, AddStopOnAFullRampIsIgnored) {
  ColourRamp ramp = {};
  for (int i = 0; i < kRampMaxStops; ++i) ramp.addStop(fp16(i), 0, 0, i * 100);
  ramp.addStop(fp16(99), 0, 0, 4096);
  EXPECT_EQ(ramp.stopCount, kRampMaxStops);
  EXPECT_EQ(ramp.stopRedFp16[kRampMaxStops - 1], fp16(kRampMaxStops - 1));
}

TEST(ColourRamp, FadeStartsAtTheRampAndEndsAtTheTarget) {
  auto from = makeRamp({{{10, 200, 30}, 0}, {{250, 100, 0}, 1365}, {{0, 5, 240}, 2730}, {{128, 128, 128}, 4096}});
  auto to = makeRamp({{{200, 0, 255}, 0}, {{3, 250, 60}, 2048}, {{90, 7, 0}, 4096}});
  from->setFadeTowards(*to, 1024);
  for (int32_t pos = 0; pos <= 4096; ++pos) {
    ASSERT_EQ(from->fadedColourAt(pos, 0), from->colourAt(pos)) << "position " << pos;
  }
  for (int k = 0; k < kRampEntries; ++k) {
    // Steps truncate towards zero, so at t = 1024 each channel is less than
    // 1024 units short of the target, on the side of the starting colour.
    const int32_t* channels[3][2] = {
        {from->redFp16, to->redFp16}, {from->greenFp16, to->greenFp16}, {from->blueFp16, to->blueFp16}};
    const int32_t* steps[3] = {from->fadeRedFp16, from->fadeGreenFp16, from->fadeBlueFp16};
    for (int c = 0; c < 3; ++c) {
      int32_t start = channels[c][0][k], target = channels[c][1][k];
      int32_t reached = start + 1024 * steps[c][k];
      ASSERT_LT(std::abs(target - reached), 1024) << "entry " << k;
      ASSERT_TRUE(target >= start ? reached <= target : reached >= target) << "entry " << k;
    }
  }
  EXPECT_EQ(from->fadedColourAt(0, 1024) & 0xf800, to->colourAt(0) & 0xf800);
}

TEST(ColourRamp, NegativeFadeStepsTruncateTowardsZero) {
  auto from = makeRamp({{{100, 0, 0}, 0}, {{100, 0, 0}, 4096}});
  ColourRamp to = *from;
  to.redFp16[0] = from->redFp16[0] - 1500;  // -1500 / 1024 = -1 (not -2)
  from->setFadeTowards(to, 1024);
  EXPECT_EQ(from->fadeRedFp16[0], -1);
  EXPECT_EQ(from->fadeRedFp16[1], 0);
}

}  // namespace
