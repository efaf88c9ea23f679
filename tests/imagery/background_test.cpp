#include "imagery/background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagery/noise.h"
#include "imagery/ramp_presets.h"
#include "imagery/random.h"
#include "platform/canvas.h"

namespace {

// The view as it stands in the Canvas.
std::vector<uint16_t> view() {
  std::vector<uint16_t> pixels;
  for (int y = 0; y < kViewHeight; ++y) pixels.insert(pixels.end(), canvasViewPixel(0, y), canvasViewPixel(0, y) + kViewWidth);
  return pixels;
}

void setStyle(int32_t previousKind, int32_t nextKind, int32_t progress, int32_t zoom) {
  BackgroundStyle& style = backgroundStyle();
  style.previousKind = previousKind;
  style.nextKind = nextKind;
  style.fadeEnd = 1024;
  style.fadeCounter = progress;
  style.zoom = zoom;
}

class Background : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setInitialBackgroundStyle();
    initBackgroundRamps();
    const uint32_t key[4] = {0x3141, 0x234, 0x345, 0x456};
    seedRandomByKey(key, 4);
    initSpriteRamps();
    initNoise();
    // A fade under way between two presets, so every lookup is a faded one.
    changeRamp();
    changeRamp();
  }
  static void TearDownTestSuite() { freeNoise(); }
};

// The colour the renderer must give a pixel of ring row r at x, by the rule.
uint16_t expectedPixel(int32_t row, uint32_t x) {
  const BackgroundStyle& style = backgroundStyle();
  int32_t p = backgroundFadeProgress();
  int32_t y = (row - 120) * style.zoom + 124 * 4096;
  int32_t m = backgroundKindValue(style.previousKind, static_cast<int32_t>(x), y);
  if (style.nextKind != style.previousKind) {
    m = (p * backgroundKindValue(style.nextKind, static_cast<int32_t>(x), y) + (1024 - p) * m) >> 10;
  }
  m = m < 0 ? 0 : (m > 4095 ? 4095 : m);
  return style.currentRamp.fadedColourAt(m, p);
}

TEST_F(Background, WholeRenderFillsTheViewAnchoredAtRow124) {
  setStyle(kKindMarble, kKindTurbulence, 300, 137);
  uint32_t x0 = backgroundNoiseX();
  int32_t column0 = backgroundScrollColumn();
  renderWholeBackground();
  EXPECT_EQ(backgroundNoiseX(), x0 + 320u * 137u);
  EXPECT_EQ(backgroundScrollColumn(), column0);
  std::vector<uint16_t> shown = view();
  for (int32_t r = 0; r < kViewHeight; ++r) {
    for (int32_t i = 0; i < kViewWidth; ++i) {
      ASSERT_EQ(shown[r * kViewWidth + i], expectedPixel(r, x0 + static_cast<uint32_t>(i) * 137u))
          << "row " << r << " column " << i;
    }
  }
}

TEST_F(Background, EachFrameMovesThePictureFourPixelsLeft) {
  setStyle(kKindNoise2d, kKindNoise2d, 0, 200);
  renderWholeBackground();
  for (int frame = 0; frame < 90; ++frame) {
    std::vector<uint16_t> before = view();
    uint32_t x = backgroundNoiseX();
    backgroundStyle().fadeCounter = frame * 4 % 1024;  // the fade moves on meanwhile
    scrollBackground();
    std::vector<uint16_t> after = view();
    EXPECT_EQ(backgroundNoiseX(), x + 4u * 200u);
    for (int r = 0; r < kViewHeight; ++r) {
      ASSERT_EQ(0, std::memcmp(&after[r * kViewWidth], &before[r * kViewWidth + 4], 316 * sizeof(uint16_t)))
          << "frame " << frame << " row " << r;
      for (int j = 0; j < 4; ++j) {
        ASSERT_EQ(after[r * kViewWidth + 316 + j], expectedPixel(r, x + static_cast<uint32_t>(j) * 200u))
            << "new column " << j << " row " << r;
      }
    }
  }
}

TEST_F(Background, ScrollingCarriesOnAcrossTheWrapOfX) {
  // One full render at a huge zoom brings x to just below 2^32; the lattice
  // repeats every 2^22, so the picture goes on seamlessly as x wraps.
  setStyle(kKindTurbulence, kKindMarble, 512, 1);
  uint32_t toWrap = 0u - 161000u - backgroundNoiseX();  // then 160,000 more below
  backgroundStyle().zoom = static_cast<int32_t>(toWrap / 320u);
  renderWholeBackground();
  ASSERT_GT(backgroundNoiseX(), 0u - 161320u);
  setStyle(kKindTurbulence, kKindMarble, 512, 500);
  renderWholeBackground();  // an ordinary picture to scroll on from
  ASSERT_GT(backgroundNoiseX(), 0u - 1320u);
  for (int frame = 0; frame < 4; ++frame) {
    std::vector<uint16_t> before = view();
    uint32_t x = backgroundNoiseX();
    scrollBackground();
    std::vector<uint16_t> after = view();
    for (int r = 0; r < kViewHeight; ++r) {
      ASSERT_EQ(0, std::memcmp(&after[r * kViewWidth], &before[r * kViewWidth + 4], 316 * sizeof(uint16_t)));
      for (int j = 0; j < 4; ++j) ASSERT_EQ(after[r * kViewWidth + 316 + j], expectedPixel(r, x + static_cast<uint32_t>(j) * 500u));
    }
  }
  EXPECT_LT(backgroundNoiseX(), 20000u) << "x has wrapped";
}

TEST_F(Background, EightyFramesComeFullCircle) {
  setStyle(kKindTurbulence, kKindTurbulence, 0, 100);
  renderWholeBackground();
  int32_t start = backgroundScrollColumn();
  std::vector<uint16_t> ring(backgroundRing(), backgroundRing() + kRingWidth * kRingHeight);
  for (int frame = 0; frame < 80; ++frame) {
    scrollBackground();
    ASSERT_EQ(backgroundScrollColumn(), (start + 4 * (frame + 1)) % 320);
  }
  // Every column was recomputed once, further along x: none is left as it was.
  for (int c = 0; c < kRingWidth; ++c) {
    bool changed = false;
    for (int r = 0; r < kRingHeight && !changed; ++r) changed = ring[r * kRingWidth + c] != backgroundRing()[r * kRingWidth + c];
    EXPECT_TRUE(changed) << "ring column " << c;
  }
}

TEST_F(Background, CopyStartsAtTheOldestColumnAndWraps) {
  setStyle(kKindNoise2d, kKindNoise2d, 0, 100);
  while (backgroundScrollColumn() != 316) scrollBackground();
  const uint16_t* ring = backgroundRing();
  std::vector<uint16_t> shown = view();
  for (int r : {0, 119, 239}) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[r * kViewWidth + i], ring[r * kRingWidth + 316 + i]);
    for (int i = 4; i < 320; ++i) ASSERT_EQ(shown[r * kViewWidth + i], ring[r * kRingWidth + i - 4]) << i;
  }
  while (backgroundScrollColumn() != 0) scrollBackground();
  shown = view();
  EXPECT_EQ(0, std::memcmp(shown.data(), ring, kRingWidth * sizeof(uint16_t)));
  // A part of the ring to a place in the view: the rest of the view stays.
  std::vector<uint16_t> before = view();
  while (backgroundScrollColumn() != 300) scrollBackground();
  uint16_t* canvas = canvasPixels();
  std::vector<uint16_t> whole(canvas, canvas + kCanvasWidth * kCanvasHeight);
  copyBackground(10, 5, 100, 50, 30, 2);  // ring columns 310..319, then 0..19
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(*canvasViewPixel(100 + x, 50), ring[5 * kRingWidth + (310 + x) % 320]);
    EXPECT_EQ(*canvasViewPixel(100 + x, 51), ring[6 * kRingWidth + (310 + x) % 320]);
  }
  EXPECT_EQ(*canvasViewPixel(99, 50), whole[(50 + 64) * kCanvasWidth + 99 + 64]);
  EXPECT_EQ(*canvasViewPixel(130, 50), whole[(50 + 64) * kCanvasWidth + 130 + 64]);
  EXPECT_EQ(*canvasViewPixel(100, 52), whole[(52 + 64) * kCanvasWidth + 100 + 64]);
}

TEST_F(Background, KindValuesStayInTheirRanges) {
  // Over the rows the renderer looks at: noise2d stays in 0..4095, marble
  // reaches 4096 at its crests, turbulence starts at 18 and can pass 4095
  // (the renderer clamps both); other kind numbers give 0.
  int32_t marbleCrests = 0, marbleLowest = 4096;
  for (int32_t y = 124 * 4096 - 120 * 500; y < 124 * 4096 + 120 * 500; y += 613) {
    for (int32_t x = 0; x < 600 * 4096; x += 40961) {
      int32_t noise2d = backgroundKindValue(kKindNoise2d, x, y);
      ASSERT_TRUE(noise2d >= 0 && noise2d <= 4095) << noise2d;
      int32_t marble = backgroundKindValue(kKindMarble, x, y);
      ASSERT_TRUE(marble >= 0 && marble <= 4096) << marble;
      marbleCrests += marble == 4096;
      marbleLowest = std::min(marbleLowest, marble);
      int32_t turbulence = backgroundKindValue(kKindTurbulence, x, y);
      ASSERT_TRUE(turbulence >= 18 && turbulence <= 4662) << turbulence;
    }
    EXPECT_EQ(backgroundKindValue(0, 0, y), 0);
    EXPECT_EQ(backgroundKindValue(4, 0, y), 0);
  }
  EXPECT_GT(marbleCrests, 0);
  EXPECT_LT(marbleLowest, 100) << "marble has dark veins";
}

TEST_F(Background, CrossFadeStartsWithThePreviousKindAlone) {
  // Rendered as a fade from marble to noise2d at progress 0, the picture is
  // the one marble alone would give.
  setStyle(kKindMarble, kKindNoise2d, 0, 100);
  const uint32_t x0 = backgroundNoiseX();
  renderWholeBackground();
  std::vector<uint16_t> shown = view();
  setStyle(kKindMarble, kKindMarble, 0, 100);
  for (int r = 0; r < kViewHeight; r += 7) {
    for (int i = 0; i < kViewWidth; ++i) {
      ASSERT_EQ(shown[r * kViewWidth + i], expectedPixel(r, x0 + static_cast<uint32_t>(i) * 100u)) << r << "," << i;
    }
  }
}

}  // namespace
