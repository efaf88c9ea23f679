#pragma once
// Where the console's 320 x 240 picture goes in a window of any size.
#include "console/session/frame_output.h"

struct PictureRect {
  int x, y, width, height;
  bool wholeScale;  // a whole multiple of 320 x 240 (square, sharp pixels)
};

// Centred in the output; the largest whole multiple that fits, or, in an
// output smaller than 320 x 240, the largest size that fits with the 4:3
// shape kept (never less than one pixel).
PictureRect fitPicture(int outputWidth, int outputHeight);
