#include "frontends/desktop/picture_fit.h"

#include <algorithm>

PictureRect fitPicture(int outputWidth, int outputHeight) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  PictureRect rect;
  int scale = std::min(outputWidth / kShownWidth, outputHeight / kShownHeight);
  rect.wholeScale = scale >= 1;
  if (rect.wholeScale) {
    rect.width = kShownWidth * scale;
    rect.height = kShownHeight * scale;
  } else if (outputWidth * kShownHeight <= outputHeight * kShownWidth) {
    rect.width = outputWidth;  // the width limits
    rect.height = std::max(outputWidth * kShownHeight / kShownWidth, 1);
  } else {
    rect.height = outputHeight;
    rect.width = std::max(outputHeight * kShownWidth / kShownHeight, 1);
  }
  rect.x = (outputWidth - rect.width) / 2;
  rect.y = (outputHeight - rect.height) / 2;
  return rect;
}
