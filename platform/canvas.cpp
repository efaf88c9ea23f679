#include "platform/canvas.h"

namespace {
// Zero at start, never cleared; rows of the view start on cache lines.
alignas(32) uint16_t canvas[kCanvasWidth * kCanvasHeight];
}

uint16_t* canvasPixels() { return canvas; }
