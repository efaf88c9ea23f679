#pragma once
// The game's bitmap font: 38 bold slanted glyphs (digits, '.', ':', capitals)
// drawn anti-aliased in one colour over a black drop shadow into any RGB565
// surface given by its pixels and row pitch.
#include <cstdint>

constexpr uint16_t kTextColour = 0xF642;       // warm yellow: red 30, green 50, blue 2
constexpr uint16_t kHighlightColour = 0x165E;  // light blue: red 2, green 50, blue 30
constexpr uint16_t kShadowColour = 0x0000;

// Draws text with its pen starting at (x, y), the top-left of the first glyph
// cell, and returns the pen position after the last character. Characters
// other than digits, '.', capitals and the space draw the ':' glyph. A glyph is
// dropped (its pen still advances) unless it lies right of column 0 and left
// of the pitch, so text slides off either edge glyph by glyph; the caller
// keeps rows y..y+21 inside the surface.
int drawText(uint16_t* surface, int pitch, int x, int y, const char* text);
// How far drawText's pen advances over the text.
int textAdvance(const char* text);
// The same in the highlight colour (the initial being edited).
int drawTextHighlighted(uint16_t* surface, int pitch, int x, int y, const char* text);

// Blends the strip columns firstColumn..firstColumn+width-1 (all 20 rows) in
// the given colour into the surface with their top-left at (x, y). Columns
// outside 0..pitch-1 of the surface are left alone.
void drawFontGlyph(uint16_t* surface, int pitch, int x, int y, int firstColumn, int width, uint16_t colour);
