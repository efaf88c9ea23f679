#include "sprites/font.h"

#include <algorithm>

#include "sprites/font_strip.h"

namespace {

constexpr int kSpaceAdvance = 12;
constexpr int kGlyphGap = 2;  // pen advance beyond each glyph
constexpr int kShadowOffset = 2;

int glyphIndex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return kFontFirstLetterGlyph + (c - 'A');
  if (c == '.') return kFontDotGlyph;
  return kFontColonGlyph;
}

// Per channel: ((255 - a) x surface + a x colour) >> 8.
inline uint16_t blend(uint16_t under, uint16_t colour, int a) {
  const int keep = 255 - a;
  const int red = (keep * (under >> 11) + a * (colour >> 11)) >> 8;
  const int green = (keep * ((under >> 5) & 63) + a * ((colour >> 5) & 63)) >> 8;
  const int blue = (keep * (under & 31) + a * (colour & 31)) >> 8;
  return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// The same over black, the colour of the drop shadow: no colour terms.
inline uint16_t darken(uint16_t under, int a) {
  const int keep = 255 - a;
  const int red = (keep * (under >> 11)) >> 8;
  const int green = (keep * ((under >> 5) & 63)) >> 8;
  const int blue = (keep * (under & 31)) >> 8;
  return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

// Per glyph and strip row, the columns [first, end) of the glyph's cell
// outside which the coverage is zero; built on first use from the const strip.
struct RowSpan {
  uint8_t first, end;
};
RowSpan glyphRowSpans[kFontGlyphCount][kFontStripHeight];
bool glyphRowSpansBuilt = false;

void buildGlyphRowSpans() {
  for (int g = 0; g < kFontGlyphCount; ++g) {
    const int width = fontStrip.lastColumn[g] - fontStrip.firstColumn[g] + 1;
    for (int r = 0; r < kFontStripHeight; ++r) {
      const uint8_t* coverage = fontStrip.coverage + r * fontStrip.width + fontStrip.firstColumn[g];
      int first = 0, end = width;
      while (first < end && coverage[first] == 0) ++first;
      while (end > first && coverage[end - 1] == 0) --end;
      glyphRowSpans[g][r] = {static_cast<uint8_t>(first), static_cast<uint8_t>(end)};
    }
  }
  glyphRowSpansBuilt = true;
}

// drawFontGlyph for a whole glyph cell, visiting only each row's span.
template <bool kShadow>
void drawGlyphCell(uint16_t* surface, int pitch, int x, int y, int glyph, uint16_t colour) {
  const int first = fontStrip.firstColumn[glyph];
  const int width = fontStrip.lastColumn[glyph] - first + 1;
  const int from = x < 0 ? -x : 0;
  const int to = x + width > pitch ? pitch - x : width;
  for (int r = 0; r < kFontStripHeight; ++r) {
    const uint8_t* coverage = fontStrip.coverage + r * fontStrip.width + first;
    uint16_t* row = surface + (y + r) * pitch + x;
    const int begin = std::max<int>(from, glyphRowSpans[glyph][r].first);
    const int end = std::min<int>(to, glyphRowSpans[glyph][r].end);
    for (int c = begin; c < end; ++c) {
      const int a = coverage[c];
      if (a == 0) continue;
      if (kShadow) {
        row[c] = a == 255 ? kShadowColour : darken(row[c], a);
      } else {
        row[c] = a == 255 ? colour : blend(row[c], colour, a);
      }
    }
  }
}

int drawTextIn(uint16_t* surface, int pitch, int x, int y, const char* text, uint16_t colour) {
  int pen = x;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      pen += kSpaceAdvance;
      continue;
    }
    const int glyph = glyphIndex(c);
    const int first = fontStrip.firstColumn[glyph];
    const int width = fontStrip.lastColumn[glyph] - first + 1;
    if (pen > 0 && pen + width < pitch) {
      if (!glyphRowSpansBuilt) buildGlyphRowSpans();
      drawGlyphCell<true>(surface, pitch, pen + kShadowOffset, y + kShadowOffset, glyph, kShadowColour);
      drawGlyphCell<false>(surface, pitch, pen, y, glyph, colour);
    }
    pen += width + kGlyphGap;
  }
  return pen;
}

}  // namespace

int drawText(uint16_t* surface, int pitch, int x, int y, const char* text) {
  return drawTextIn(surface, pitch, x, y, text, kTextColour);
}

int drawTextHighlighted(uint16_t* surface, int pitch, int x, int y, const char* text) {
  return drawTextIn(surface, pitch, x, y, text, kHighlightColour);
}

void drawFontGlyph(uint16_t* surface, int pitch, int x, int y, int firstColumn, int width, uint16_t colour) {
  // The shadow of a glyph that ends just inside the pitch would reach one
  // column past it, into the next row: the pitch is the right-hand limit.
  const int from = x < 0 ? -x : 0;
  const int to = x + width > pitch ? pitch - x : width;
  for (int r = 0; r < fontStrip.height; ++r) {
    const uint8_t* coverage = fontStrip.coverage + r * fontStrip.width + firstColumn;
    uint16_t* row = surface + (y + r) * pitch + x;
    for (int c = from; c < to; ++c) {
      const int a = coverage[c];
      if (a == 0) continue;
      row[c] = a == 255 ? colour : blend(row[c], colour, a);
    }
  }
}
