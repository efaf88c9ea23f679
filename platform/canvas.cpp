#include "platform/canvas.h"

namespace {
uint16_t canvas[kCanvasWidth * kCanvasHeight];  // zero at start, never cleared
}

uint16_t* canvasPixels() { return canvas; }
