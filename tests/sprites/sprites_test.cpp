#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/ball_schedule.h"
#include "imagery/noise.h"
#include "imagery/ramp_presets.h"
#include "imagery/random.h"
#include "platform/canvas.h"
#include "sprites/distance.h"
#include "sprites/sprites.h"

namespace {

class SpritesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    buildSqrtTable();
    seedRandomFromTimer(0);
    initSpriteRamps();
    buildGlyphSprites();
    initNoise();
    buildBallSprites();
  }
  static void TearDownTestSuite() { freeNoise(); }

  // A ramp that is never black and never the key: red rises, blue falls.
  static const ColourRamp& testRamp() {
    static std::unique_ptr<ColourRamp> ramp = [] {
      auto r = std::make_unique<ColourRamp>();
      *r = {};
      r->addStop(fp16(16), fp16(40), fp16(255), 0);
      r->addStop(fp16(255), fp16(40), fp16(16), 4096);
      r->build();
      return r;
    }();
    return *ramp;
  }

  static void fillCanvas(uint16_t colour) { std::fill_n(canvasPixels(), kCanvasWidth * kCanvasHeight, colour); }
  static uint16_t view(int x, int y) { return *canvasViewPixel(x, y); }
};

TEST_F(SpritesTest, StrokeInsideEdgeAndOutside) {
  const ColourRamp& ramp = testRamp();
  struct Case {
    int32_t d, t;
    int expected;  // -1: the ramp colour at position 2 x ((d x 2048) / (t + 128))
  };
  const Case cases[] = {
      {0, 1792, -1},   {1664, 1792, -1}, {1665, 1792, 0},  {1919, 1792, 0},
      {1920, 1792, kGlyphKey}, {FarDistance, 1792, kGlyphKey},
      // A pixel at 1700 is black in frame 0 and in the stroke from frame 1 on.
      {1700, glyphStrokeFp8(0), 0}, {1700, glyphStrokeFp8(1), -1}, {1700, glyphStrokeFp8(15), -1},
      {2384, glyphStrokeFp8(15), -1}, {2385, glyphStrokeFp8(15), 0}, {2640, glyphStrokeFp8(15), kGlyphKey},
  };
  for (const auto& c : cases) {
    const uint16_t want = c.expected >= 0 ? c.expected : ramp.colourAt(2 * ((c.d * 2048) / (c.t + 128)));
    EXPECT_EQ(classifyStroke(c.d, c.t, ramp), want) << "d " << c.d << " t " << c.t;
  }
  EXPECT_EQ(classifyStroke(1664, 1792, ramp), ramp.colourAt(3548));
  EXPECT_EQ(glyphStrokeFp8(0), 1792);
  EXPECT_EQ(glyphStrokeFp8(15), 2512);
}

TEST_F(SpritesTest, SoftEdgePaintsDarkensOrKeeps) {
  const ColourRamp& ramp = testRamp();
  struct Case {
    int32_t d;
    uint16_t pixel;
    uint16_t expected;
  };
  const Case cases[] = {
      {0, 0x1234, ramp.colourAt(0)},
      {1920, 0x1234, ramp.colourAt(3840)},
      {1921, 0xFFFF, 0x0000},                       // m = 1
      {2048, 0xFFFF, 15 << 11 | 31 << 5 | 15},      // m = 128 halves each channel
      {2048, 0x8410, 8 << 11 | 16 << 5 | 8},
      {2175, 0xFFFF, 30 << 11 | 62 << 5 | 30},      // m = 255
      {2176, 0x1234, 0x1234},
      {FarDistance, 0x1234, 0x1234},
  };
  for (const auto& c : cases) {
    uint16_t pixel = c.pixel;
    shadeSoftEdge(pixel, c.d, 2048, ramp);
    EXPECT_EQ(pixel, c.expected) << "d " << c.d;
  }
}

TEST_F(SpritesTest, GlyphFramesThickenAndStayInTheirPlanes) {
  // Glyph 4, frame 0: (10, 20) on the left stroke, (0, 0) 14.1 px from it.
  EXPECT_EQ(glyphFrame(4, 0)[20 * 64 + 10], glyphRamp2().colourAt(0));
  EXPECT_EQ(glyphFrame(4, 0)[0], kGlyphKey);

  // Inked extent of each glyph at the thickest frame: the box's far side plus
  // 10.3 px, i.e. 60 px down and 60 px across for letters, 40 px for digits,
  // which are drawn 48 columns wide.
  for (int g = 1; g <= kGlyphCount; ++g) {
    const int lastColumn = g <= 3 ? 60 : 40;
    for (int i = 0; i < 64; ++i)
      for (int j = 0; j < 64; ++j) {
        if (i > 60 || j > lastColumn) {
          ASSERT_EQ(glyphFrame(g, 15)[i * 64 + j], kGlyphKey) << "glyph " << g << " at " << j << "," << i;
        }
        // Every frame covers what the thinner one before it covers.
        for (int f = 1; f < kGlyphFrames; ++f)
          if (glyphFrame(g, f - 1)[i * 64 + j] != kGlyphKey) {
            ASSERT_NE(glyphFrame(g, f)[i * 64 + j], kGlyphKey) << "glyph " << g << " frame " << f;
          }
      }
  }
}

TEST_F(SpritesTest, TheLettersReadCOL) {
  // Pixels of the 64 x 64 planes (column, row): ink on the centre lines, holes
  // and openings keyed out, in every frame.
  struct Probe {
    int glyph, column, row;
    bool ink;
  };
  const Probe probes[] = {
      // C: round on the left, open on the right, arms top and bottom.
      {1, 10, 30, true}, {1, 30, 10, true}, {1, 46, 50, true}, {1, 30, 30, false}, {1, 50, 30, false},
      // O: a ring with a hole.
      {2, 10, 30, true}, {2, 50, 30, true}, {2, 30, 10, true}, {2, 30, 50, true}, {2, 30, 30, false},
      // L: upright and foot.
      {3, 10, 10, true}, {3, 10, 50, true}, {3, 46, 50, true}, {3, 40, 20, false}, {3, 40, 30, false},
      // 0: round top and bottom.
      {5, 20, 10, true}, {5, 20, 50, true}, {5, 10, 30, true}, {5, 30, 30, true},
      // 5: open on the left below the middle bar.
      {6, 30, 40, true}, {6, 5, 40, false}, {6, 30, 10, true},
  };
  for (const auto& p : probes)
    for (int f : {0, 15}) {
      const uint16_t pixel = glyphFrame(p.glyph, f)[p.row * 64 + p.column];
      EXPECT_EQ(pixel != kGlyphKey, p.ink) << "glyph " << p.glyph << " (" << p.column << "," << p.row << ") frame " << f;
    }
  EXPECT_EQ(glyphFrame(2, 3)[10 * 64 + 30], glyphRamp1().colourAt(0)) << "the centre line is ramp position 0";
  EXPECT_EQ(glyphFrame(5, 0)[30 * 64 + 20], kGlyphKey) << "the 0 is open in the thinnest frame";
  EXPECT_EQ(glyphFrame(5, 15)[30 * 64 + 20], 0) << "and its sides' edges meet in the thickest";
}

TEST_F(SpritesTest, DrawGlyphCopiesAllButTheKey) {
  fillCanvas(0x1111);
  drawGlyph(1, 100, 50, 7);
  const uint16_t* plane = glyphFrame(1, 7);
  for (int r = -2; r < 66; ++r)
    for (int c = -2; c < 66; ++c) {
      const bool inside = r >= 0 && r < 64 && c >= 0 && c < 64;
      const uint16_t want = inside && plane[r * 64 + c] != kGlyphKey ? plane[r * 64 + c] : 0x1111;
      ASSERT_EQ(view(90 + c, 40 + r), want) << c << "," << r;
    }
}

TEST_F(SpritesTest, GlowSpritesAreRingsOfGrowingRadius) {
  const int gain[kBallGlowSprites] = {16, 16, 16, 16, 16, 16, 16, 13, 10, 7, 4, 4};
  EXPECT_EQ(ballGlowSprite(0)[12 * 24 + 12], 128) << "sprite 0 peaks at its centre";
  EXPECT_EQ(ballGlowSprite(11)[56 * 112 + 56], 0);
  EXPECT_EQ(ballGlowSprite(11)[56 * 112 + 100], 32) << "44 px from the centre";
  for (int k = 0; k < kBallGlowSprites; ++k) {
    const int n = ballGlowSide(k), h = n / 2;
    const uint8_t* sprite = ballGlowSprite(k);
    EXPECT_EQ(*std::max_element(sprite, sprite + n * n), 8 * gain[k]) << k;
    EXPECT_EQ(sprite[h * n + h + 4 * k], 8 * gain[k]) << "the peak lies 4k px out, sprite " << k;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double r = std::hypot(j - h, i - h);
        if (std::abs(r - 4 * k) >= 12) {
          ASSERT_EQ(sprite[i * n + j], 0) << k << ": " << j << "," << i;
        }
      }
  }
}

TEST_F(SpritesTest, GlowsAddIntoOneChannelAndSaturate) {
  const uint16_t base = 20 << 11 | 10 << 5 | 5;
  struct Case {
    int32_t hitFrame;
    GlowChannel channel;
    uint16_t centre;
  };
  const Case cases[] = {
      {0, GlowChannel::Red, 31 << 11 | 10 << 5 | 5},    // 20 + 128 / 8, saturated
      {1, GlowChannel::Green, 20 << 11 | 42 << 5 | 5},  // 10 + 128 / 4
      {24, GlowChannel::Red, base},                     // past the last sprite
      {99, GlowChannel::Green, base},
  };
  for (const auto& c : cases) {
    fillCanvas(base);
    // 100.4 px rounds to 100, so sprite 0's centre lands on (100, 60).
    addBallGlow(canvasPixels(), 100 * 256 + 100, 60 * 256 - 100, c.hitFrame, c.channel);
    EXPECT_EQ(view(100, 60), c.centre) << c.hitFrame;
  }
  // Sprite 0 spans 24 px from view (88, 48).
  fillCanvas(base);
  addBallGlow(canvasPixels(), 100 * 256, 60 * 256, 0, GlowChannel::Green);
  for (int y = 40; y < 80; ++y)
    for (int x = 80; x < 120; ++x) {
      const int v = x >= 88 && x < 112 && y >= 48 && y < 72 ? ballGlowSprite(0)[(y - 48) * 24 + (x - 88)] : 0;
      ASSERT_EQ(view(x, y), (20 << 11 | std::min(63, 10 + (v >> 2)) << 5 | 5)) << x << "," << y;
    }
}

// Every Canvas pixel after a glow is its sprite pixel added into the channel,
// for small and large sprites, whole and cut by each edge of the Canvas; the
// rest of the Canvas is untouched.
TEST_F(SpritesTest, GlowsAddTheirWholeSpriteAndNothingElse) {
  const struct {
    int hitFrame;
    GlowChannel channel;
    int32_t cx, cy;  // view pixels
  } cases[] = {
      {0, GlowChannel::Red, 100, 60},    {11, GlowChannel::Green, 150, 120}, {23, GlowChannel::Red, 160, 100},
      {22, GlowChannel::Green, -90, -80}, {20, GlowChannel::Red, 360, 280},  {16, GlowChannel::Green, 330, -70},
  };
  for (const auto& c : cases) {
    // A base with every level of both channels, to catch the saturation.
    auto base = [](int x, int y) { return static_cast<uint16_t>((x * 7 + y) % 32 << 11 | (x + y * 3) % 64 << 5 | 9); };
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) canvasPixels()[y * kCanvasWidth + x] = base(x, y);
    addBallGlow(canvasPixels(), c.cx * 256, c.cy * 256, c.hitFrame, c.channel);
    const int k = c.hitFrame / 2, n = ballGlowSide(k);
    const int left = c.cx - n / 2 + kCanvasMargin, top = c.cy - n / 2 + kCanvasMargin;
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) {
        const bool inSprite = x >= left && x < left + n && y >= top && y < top + n;
        const int v = inSprite ? ballGlowSprite(k)[(y - top) * n + (x - left)] : 0;
        const uint16_t p = base(x, y);
        const uint16_t want = c.channel == GlowChannel::Red
                                  ? static_cast<uint16_t>((p & 0x07FF) | std::min(31, (p >> 11) + (v >> 3)) << 11)
                                  : static_cast<uint16_t>((p & 0xF81F) | std::min(63, ((p >> 5) & 63) + (v >> 2)) << 5);
        ASSERT_EQ(canvasPixels()[y * kCanvasWidth + x], want) << "hit frame " << c.hitFrame << " at " << x << "," << y;
      }
  }
}

TEST_F(SpritesTest, DiscCoversItsSquareAndShadesByDistance) {
  fillCanvas(0xFFFF);
  drawBallDisc(2048, 2048, 2048, testRamp());
  for (int y = -3; y < 20; ++y)
    for (int x = -3; x < 20; ++x) {
      const double r = std::hypot(x - 8, y - 8);
      const uint16_t p = view(x, y);
      if (x < 0 || y < 0 || x > 16 || y > 16 || r >= 8.5) {
        EXPECT_EQ(p, 0xFFFF) << x << "," << y;
      } else if (r <= 7.5) {
        EXPECT_NE(p, 0xFFFF) << x << "," << y;
      }
    }
  EXPECT_EQ(view(8, 8), testRamp().colourAt(0));
  EXPECT_EQ(view(16, 8), 15 << 11 | 31 << 5 | 15) << "8 px out: the background halved";
}

TEST_F(SpritesTest, DrawBallChoosesDiscOrGlowByFlags) {
  const uint16_t base = 8 << 11 | 8 << 5 | 8;
  struct Case {
    int32_t flags;
    uint16_t centre;
  };
  const Case cases[] = {
      {kBallRed, ringRamp().colourAt(0)},         // dark disc with a white ring
      {kBallGreen, whiteRamp().colourAt(0)},      // white disc
      {kBallRed | kBallHit, 24 << 11 | 8 << 5 | 8},
      {kBallGreen | kBallHit, 8 << 11 | 40 << 5 | 8},
  };
  for (const auto& c : cases) {
    fillCanvas(base);
    drawBall(canvasPixels(), 50 * 256, 50 * 256, kBallRadiusFp8, c.flags, 0);
    EXPECT_EQ(view(50, 50), c.centre) << c.flags;
  }
  EXPECT_EQ(ringRamp().colourAt(0), 0);
  EXPECT_EQ(whiteRamp().colourAt(0), 0xFFFF);
}

TEST_F(SpritesTest, SpritesNearTheCanvasEdgeStayInside) {
  // Centres far off the view: whatever is drawn stays within the Canvas.
  for (int32_t c : {-80 * 256, -64 * 256, 330 * 256, 400 * 256}) {
    drawBallDisc(c, c, 2048, testRamp());
    addBallGlow(canvasPixels(), c, 120 * 256, 22, GlowChannel::Red);
    addBallGlow(canvasPixels(), 160 * 256, c, 22, GlowChannel::Green);
  }
}

}  // namespace
