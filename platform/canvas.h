#pragma once
// The Canvas: the 448 x 368 RGB565 image every frame is composed in. Only its
// 320 x 240 view at (64, 64) reaches the screen, so sprites and text may spill
// into the 64-pixel margins without clipping.
#include <cstdint>

constexpr int kCanvasWidth = 448;   // row pitch in pixels
constexpr int kCanvasHeight = 368;
constexpr int kCanvasMargin = 64;   // view origin on both axes
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;

// Pixel (x, y) of the Canvas is canvasPixels()[y * kCanvasWidth + x].
uint16_t* canvasPixels();

// Pixel (x, y) of the view, as a pointer into the Canvas.
inline uint16_t* canvasViewPixel(int x, int y) {
  return canvasPixels() + (y + kCanvasMargin) * kCanvasWidth + (x + kCanvasMargin);
}
