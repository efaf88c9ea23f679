#pragma once
// The game's bitmap font.
#include <cstdint>

// Draws text with its pen starting at (x, y) into a 16-bit surface of the
// given row pitch in pixels.
void drawText(uint16_t* surface, int pitch, int x, int y, const char* text);
