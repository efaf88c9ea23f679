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

// The strip's coverage levels strictly between 0 and 255 (font_strip.h).
constexpr int kPartialLevels = 8;
constexpr uint8_t kNotALevel = 0xFF;

// blend() of one colour at one partial coverage, per channel value of the
// pixel under it: three table reads where the formula takes six multiplies.
struct LevelBlend {
  uint8_t red[32];
  uint8_t green[64];
  uint8_t blue[32];
};

// A colour to draw in, with its blends at every partial level. The drop
// shadow is an ink too: black, whose blend is the darkening (255 - a) x under.
struct Ink {
  uint16_t colour;
  LevelBlend levels[kPartialLevels];
};

Ink shadowInk, textInk, highlightInk;
// Coverage -> index into Ink::levels; kNotALevel for 0, 255 and any value
// outside kFontLevels, which blend() then handles.
uint8_t levelIndex[256];

// Per glyph and strip row, the columns [first, end) of the glyph's cell
// outside which the coverage is zero.
struct RowSpan {
  uint8_t first, end;
};
RowSpan glyphRowSpans[kFontGlyphCount][kFontStripHeight];

// Per glyph, its inked pixels row by row, one byte each: the column in the
// cell (high nibble) and the coverage, kSolid or an index into Ink::levels
// (low nibble). A cell drawn whole walks this list, never an empty pixel.
constexpr uint8_t kSolid = 8;
constexpr int kListedWidth = 16;  // columns a nibble holds
uint8_t inkedPixels[kFontStripHeight * kFontStripWidth];
uint16_t inkedRowStart[kFontGlyphCount][kFontStripHeight + 1];  // rows r's pixels: [start r, start r + 1)
bool glyphListed[kFontGlyphCount];  // false if a cell is too wide or has a coverage off the levels
bool fontTablesBuilt = false;

void buildInk(Ink& ink, uint16_t colour) {
  ink.colour = colour;
  for (int level = 0; level < kPartialLevels; ++level) {
    const int a = kFontLevels[level + 1];
    LevelBlend& b = ink.levels[level];
    for (int v = 0; v < 32; ++v) {
      b.red[v] = static_cast<uint8_t>(blend(static_cast<uint16_t>(v << 11), colour, a) >> 11);
      b.blue[v] = static_cast<uint8_t>(blend(static_cast<uint16_t>(v), colour, a) & 31);
    }
    for (int v = 0; v < 64; ++v) b.green[v] = static_cast<uint8_t>((blend(static_cast<uint16_t>(v << 5), colour, a) >> 5) & 63);
  }
}

// Built on first use from the const strip.
void buildFontTables() {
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
  std::fill_n(levelIndex, 256, kNotALevel);
  for (int level = 0; level < kPartialLevels; ++level) levelIndex[kFontLevels[level + 1]] = static_cast<uint8_t>(level);
  int listed = 0;
  for (int g = 0; g < kFontGlyphCount; ++g) {
    const int width = fontStrip.lastColumn[g] - fontStrip.firstColumn[g] + 1;
    glyphListed[g] = width <= kListedWidth;
    for (int r = 0; r < kFontStripHeight; ++r) {
      inkedRowStart[g][r] = static_cast<uint16_t>(listed);
      const uint8_t* coverage = fontStrip.coverage + r * fontStrip.width + fontStrip.firstColumn[g];
      for (int c = 0; c < width && glyphListed[g]; ++c) {
        const int a = coverage[c];
        if (a == 0) continue;
        const uint8_t code = a == 255 ? kSolid : levelIndex[a];
        if (code == kNotALevel) glyphListed[g] = false;
        inkedPixels[listed++] = static_cast<uint8_t>(c << 4 | code);
      }
    }
    inkedRowStart[g][kFontStripHeight] = static_cast<uint16_t>(listed);
  }
  buildInk(shadowInk, kShadowColour);
  buildInk(textInk, kTextColour);
  buildInk(highlightInk, kHighlightColour);
  fontTablesBuilt = true;
}

// One channel-table blend of an ink at a partial level over a pixel.
inline uint16_t blendLevel(uint16_t under, const LevelBlend& b) {
  return static_cast<uint16_t>(b.red[under >> 11] << 11 | b.green[(under >> 5) & 63] << 5 | b.blue[under & 31]);
}

// drawFontGlyph for a whole glyph cell inside the surface, by its list.
void drawListedCell(uint16_t* surface, int pitch, int x, int y, int glyph, const Ink& ink) {
  const uint16_t* starts = inkedRowStart[glyph];
  const uint8_t* pixel = inkedPixels + starts[0];
  uint16_t* row = surface + y * pitch + x;
  for (int r = 0; r < kFontStripHeight; ++r, row += pitch) {
    for (const uint8_t* end = inkedPixels + starts[r + 1]; pixel < end; ++pixel) {
      const int column = *pixel >> 4;
      const int code = *pixel & 15;
      row[column] = code == kSolid ? ink.colour : blendLevel(row[column], ink.levels[code]);
    }
  }
}

// drawFontGlyph for a whole glyph cell, visiting only each row's span.
void drawGlyphCell(uint16_t* surface, int pitch, int x, int y, int glyph, const Ink& ink) {
  const int first = fontStrip.firstColumn[glyph];
  const int width = fontStrip.lastColumn[glyph] - first + 1;
  const int from = x < 0 ? -x : 0;
  const int to = x + width > pitch ? pitch - x : width;
  if (from == 0 && to == width && glyphListed[glyph]) {
    drawListedCell(surface, pitch, x, y, glyph, ink);
    return;
  }
  for (int r = 0; r < kFontStripHeight; ++r) {
    const uint8_t* coverage = fontStrip.coverage + r * fontStrip.width + first;
    uint16_t* row = surface + (y + r) * pitch + x;
    const int begin = std::max<int>(from, glyphRowSpans[glyph][r].first);
    const int end = std::min<int>(to, glyphRowSpans[glyph][r].end);
    for (int c = begin; c < end; ++c) {
      const int a = coverage[c];
      if (a == 0) continue;
      if (a == 255) {
        row[c] = ink.colour;
        continue;
      }
      const int level = levelIndex[a];
      const uint16_t under = row[c];
      if (level == kNotALevel) {
        row[c] = blend(under, ink.colour, a);
        continue;
      }
      row[c] = blendLevel(under, ink.levels[level]);
    }
  }
}

int drawTextIn(uint16_t* surface, int pitch, int x, int y, const char* text, const Ink& ink) {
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
      drawGlyphCell(surface, pitch, pen + kShadowOffset, y + kShadowOffset, glyph, shadowInk);
      drawGlyphCell(surface, pitch, pen, y, glyph, ink);
    }
    pen += width + kGlyphGap;
  }
  return pen;
}

}  // namespace

int drawText(uint16_t* surface, int pitch, int x, int y, const char* text) {
  if (!fontTablesBuilt) buildFontTables();
  return drawTextIn(surface, pitch, x, y, text, textInk);
}

int textAdvance(const char* text) {
  int pen = 0;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      pen += kSpaceAdvance;
      continue;
    }
    const int glyph = glyphIndex(c);
    pen += fontStrip.lastColumn[glyph] - fontStrip.firstColumn[glyph] + 1 + kGlyphGap;
  }
  return pen;
}

int drawTextHighlighted(uint16_t* surface, int pitch, int x, int y, const char* text) {
  if (!fontTablesBuilt) buildFontTables();
  return drawTextIn(surface, pitch, x, y, text, highlightInk);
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
