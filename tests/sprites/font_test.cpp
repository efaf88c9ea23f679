#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sprites/font.h"
#include "sprites/font_strip.h"

namespace {

constexpr int kPitch = 200;
constexpr int kRows = 30;

struct Surface {
  explicit Surface(uint16_t fill = 0) : pixels(kPitch * kRows + kPitch, fill) {}
  uint16_t* data() { return pixels.data(); }
  uint16_t at(int x, int y) const { return pixels[y * kPitch + x]; }
  std::vector<uint16_t> pixels;  // one spare row below catches runs past the last row
};

int glyphWidth(int glyph) { return fontStrip.lastColumn[glyph] - fontStrip.firstColumn[glyph] + 1; }

int inkAt(int glyph, int column, int row) {
  return fontStrip.coverage[row * fontStrip.width + fontStrip.firstColumn[glyph] + column];
}

TEST(FontStrip, CellsHoldQuantisedInkInTheirRowsAndNothingElse) {
  ASSERT_EQ(fontStrip.width, 591);
  ASSERT_EQ(fontStrip.height, 20);
  std::vector<bool> inCell(fontStrip.width, false);
  for (int g = 0; g < kFontGlyphCount; ++g) {
    EXPECT_EQ(fontStrip.firstColumn[g], kFontCells[g][0]);
    EXPECT_EQ(fontStrip.lastColumn[g], kFontCells[g][1]);
    for (int c = fontStrip.firstColumn[g]; c <= fontStrip.lastColumn[g]; ++c) inCell[c] = true;
  }
  for (int i = 0; i < fontStrip.width * fontStrip.height; ++i) {
    const uint8_t a = fontStrip.coverage[i];
    EXPECT_TRUE(std::find(std::begin(kFontLevels), std::end(kFontLevels), a) != std::end(kFontLevels)) << i;
    if (!inCell[i % fontStrip.width]) {
      EXPECT_EQ(a, 0) << "ink outside the cells at column " << i % fontStrip.width;
    }
  }

  // The ink of each glyph reaches the cell's first and last column and spans
  // exactly its rows: '.' 15-19, ':' 6-16, the rest 2-19.
  for (int g = 0; g < kFontGlyphCount; ++g) {
    int top = 99, bottom = -1, left = 99, right = -1;
    for (int r = 0; r < fontStrip.height; ++r)
      for (int c = 0; c < glyphWidth(g); ++c)
        if (inkAt(g, c, r)) {
          top = std::min(top, r), bottom = std::max(bottom, r);
          left = std::min(left, c), right = std::max(right, c);
        }
    const int wantTop = g == kFontDotGlyph ? 15 : g == kFontColonGlyph ? 6 : 2;
    const int wantBottom = g == kFontColonGlyph ? 16 : 19;
    EXPECT_EQ(top, wantTop) << kFontCharacters[g];
    EXPECT_EQ(bottom, wantBottom) << kFontCharacters[g];
    EXPECT_EQ(left, 0) << kFontCharacters[g];
    EXPECT_EQ(right, glyphWidth(g) - 1) << kFontCharacters[g];
  }
}

TEST(Text, PenAdvancesByGlyphWidthPlusTwoAndTwelvePerSpace) {
  struct Case {
    const char* text;
    int advance;
  };
  const Case cases[] = {
      {"SCORE 0", 91},
      {"LOADING...", 110},
      {"", 0},
      {"  ", 24},
      {"= GROOVY", 8 + 12 + 14 + 13 + 15 + 15 + 13 + 13},  // a colon, then a space
      {"TIME 1:05", 12 + 8 + 17 + 11 + 12 + 10 + 8 + 15 + 13},
  };
  for (const auto& c : cases) {
    Surface s;
    EXPECT_EQ(drawText(s.data(), kPitch, 5, 2, c.text), 5 + c.advance) << c.text;
    EXPECT_EQ(drawTextHighlighted(s.data(), kPitch, -40, 2, c.text), -40 + c.advance) << c.text;
  }
}

TEST(Text, EveryOtherCharacterDrawsTheColon) {
  Surface colon;
  drawText(colon.data(), kPitch, 10, 2, ":");
  for (const char* text : {"=", "a", "z", "!", "\x80", "\xff"}) {
    Surface s;
    EXPECT_EQ(drawText(s.data(), kPitch, 10, 2, text), 10 + 8) << text;
    EXPECT_EQ(s.pixels, colon.pixels) << text;
  }
}

TEST(Text, GlyphsAtOrPastEitherEdgeAreDroppedWhileThePenMovesOn) {
  const int w = glyphWidth(kFontFirstLetterGlyph + ('M' - 'A'));  // 15
  struct Case {
    int x;
    bool drawn;
  };
  const Case cases[] = {
      {0, false}, {-3, false}, {1, true}, {kPitch - w - 1, true}, {kPitch - w, false}, {kPitch + 4, false},
  };
  for (const auto& c : cases) {
    Surface s(0x1234);
    EXPECT_EQ(drawText(s.data(), kPitch, c.x, 2, "M"), c.x + w + 2);
    const bool changed = std::any_of(s.pixels.begin(), s.pixels.end(), [](uint16_t p) { return p != 0x1234; });
    EXPECT_EQ(changed, c.drawn) << "pen at " << c.x;
  }

  // The glyphs after a dropped one are drawn where their pens fall.
  const int aAdvance = glyphWidth(kFontFirstLetterGlyph) + 2;
  Surface alone, after;
  drawText(alone.data(), kPitch, aAdvance, 2, "B");
  drawText(after.data(), kPitch, 0, 2, "AB");
  EXPECT_EQ(after.pixels, alone.pixels);
}

TEST(Text, ShadowNeverReachesPastThePitch) {
  // The last glyph that may be drawn ends one column left of the pitch, so its
  // shadow, two columns right, would touch the pitch column: the next row.
  const int w = glyphWidth(kFontFirstLetterGlyph + ('H' - 'A'));
  Surface s(0xFFFF);
  drawText(s.data(), kPitch, kPitch - w - 1, 2, "H");
  for (int y = 0; y < kRows + 1; ++y) EXPECT_EQ(s.pixels[y * kPitch], 0xFFFF) << "row " << y;
  EXPECT_EQ(s.at(kPitch - 2, 2 + 18), 0x0000) << "the shadow is drawn up to the pitch";
}

TEST(Text, GlyphBlendsEachChannelByCoverage) {
  // For each coverage level, a strip column holding it, blended over three
  // backgrounds in two colours: ((255 - a) x under + a x colour) >> 8.
  for (uint8_t level : kFontLevels) {
    if (level == 0) continue;
    int column = -1, row = -1;
    for (int i = 0; i < fontStrip.width * fontStrip.height && column < 0; ++i)
      if (fontStrip.coverage[i] == level) column = i % fontStrip.width, row = i / fontStrip.width;
    ASSERT_GE(column, 0) << int(level);
    for (uint16_t under : {uint16_t{0x0000}, uint16_t{0xFFFF}, uint16_t{0x8410}}) {
      for (uint16_t colour : {kTextColour, kHighlightColour}) {
        Surface s(under);
        drawFontGlyph(s.data(), kPitch, 3, 1, column, 1, colour);
        auto mix = [&](int shift, int mask) {
          return ((255 - level) * ((under >> shift) & mask) + level * ((colour >> shift) & mask)) >> 8;
        };
        const uint16_t want = level == 255 ? colour : uint16_t(mix(11, 31) << 11 | mix(5, 63) << 5 | mix(0, 31));
        EXPECT_EQ(s.at(3, 1 + row), want) << "level " << int(level) << " under " << under;
      }
    }
  }
}

TEST(Text, EveryGlyphIsItsShadowThenItsInkOverAnyBackground) {
  // drawText must equal the plain per-pixel blend (drawFontGlyph) of the drop
  // shadow in black two pixels down-right, then of the glyph in its colour,
  // over backgrounds that put every channel value under every coverage level.
  // Also at the right edge, where the shadow loses its last column.
  for (int glyph = 0; glyph < kFontGlyphCount; ++glyph) {
    const char text[2] = {kFontCharacters[glyph], 0};
    const int first = fontStrip.firstColumn[glyph];
    const int width = glyphWidth(glyph);
    for (int x : {7, kPitch - width - 1}) {
      for (int highlighted = 0; highlighted < 2; ++highlighted) {
        for (uint32_t seed = 0; seed < 64; ++seed) {
          Surface drawn, expected;
          for (int i = 0; i < kPitch * kRows; ++i)
            drawn.pixels[i] = expected.pixels[i] = static_cast<uint16_t>((i * 40503u + seed * 2654435761u) >> 7);
          if (highlighted) {
            drawTextHighlighted(drawn.data(), kPitch, x, 3, text);
          } else {
            drawText(drawn.data(), kPitch, x, 3, text);
          }
          drawFontGlyph(expected.data(), kPitch, x + 2, 5, first, width, kShadowColour);
          drawFontGlyph(expected.data(), kPitch, x, 3, first, width, highlighted ? kHighlightColour : kTextColour);
          ASSERT_EQ(drawn.pixels, expected.pixels) << kFontCharacters[glyph] << " at " << x << " seed " << seed;
        }
      }
    }
  }
}

TEST(Text, StartupLineFitsTheFramebuffer) {
  std::vector<uint16_t> frame(320 * 240, 0);
  EXPECT_EQ(drawText(frame.data(), 320, 110, 110, "LOADING..."), 220);
  // Ink in yellow and shadow below-right; nothing outside the text's box.
  bool yellow = false;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      yellow |= frame[y * 320 + x] == kTextColour;
      if (frame[y * 320 + x] != 0) {
        EXPECT_TRUE(x >= 110 && x < 222 && y >= 110 && y < 132) << x << "," << y;
      }
    }
  EXPECT_TRUE(yellow);
}

}  // namespace
