// The picture's place in a window of any size.
#include "frontends/desktop/picture_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFit, WholeMultiplesWhereTheyFitOtherwiseTheLargestThatFits) {
  struct Case {
    int outputWidth, outputHeight;
    PictureRect expected;
  };
  const Case cases[] = {
      {320, 240, {0, 0, 320, 240, true}},
      {960, 720, {0, 0, 960, 720, true}},
      {1000, 720, {20, 0, 960, 720, true}},        // wider: bars left and right
      {1920, 1080, {320, 60, 1280, 960, true}},    // 4x, not the 4.5x that would blur
      {639, 1000, {159, 380, 320, 240, true}},     // just short of 2x
      {2560, 1440, {320, 0, 1920, 1440, true}},
      {160, 120, {0, 0, 160, 120, false}},         // below 1x: shrinks, never crops
      {300, 100, {83, 0, 133, 100, false}},        // the height limits
      {200, 500, {0, 175, 200, 150, false}},       // the width limits
      {319, 1000, {0, 380, 319, 239, false}},
      {0, 0, {0, 0, 1, 1, false}},                 // a window squeezed to nothing
  };
  for (const Case& c : cases) {
    PictureRect r = fitPicture(c.outputWidth, c.outputHeight);
    EXPECT_EQ(r.x, c.expected.x) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(r.y, c.expected.y) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(r.width, c.expected.width) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(r.height, c.expected.height) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(r.wholeScale, c.expected.wholeScale) << c.outputWidth << "x" << c.outputHeight;
  }
}

}  // namespace
