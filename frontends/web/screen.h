#pragma once
// The page's screen: the shown 320 x 240 RGB565 frame drawn to the canvas.
#include <cstdint>

// Draws the frame (null: the shown address is outside memory; the canvas
// keeps its last picture).
void screenPresent(const uint16_t* frame);
