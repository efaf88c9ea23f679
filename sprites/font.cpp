#include "sprites/font.h"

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
uint16_t blend(uint16_t under, uint16_t colour, int a) {
  const int keep = 255 - a;
  const int red = (keep * (under >> 11) + a * (colour >> 11)) >> 8;
  const int green = (keep * ((under >> 5) & 63) + a * ((colour >> 5) & 63)) >> 8;
  const int blue = (keep * (under & 31) + a * (colour & 31)) >> 8;
  return static_cast<uint16_t>(red << 11 | green << 5 | blue);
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
      drawFontGlyph(surface, pitch, pen + kShadowOffset, y + kShadowOffset, first, width, kShadowColour);
      drawFontGlyph(surface, pitch, pen, y, first, width, colour);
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
