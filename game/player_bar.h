#pragma once
// The player's bar: 40 px long, turning steadily about its centre, steered in play.
#include <cstdint>

struct PlayerBar {
  int32_t centreXFp8;  // view pixels
  int32_t centreYFp8;
  float angle;         // radians, 0..2pi; 0 is upright with end point 1 on top
  float halfLength;    // pixels
  float speed;         // pixels per 10 ms
  int32_t end1XFp8, end1YFp8;
  int32_t end2XFp8, end2YFp8;
};

PlayerBar& playerBar();

// Once per frame in every state: rotation, end points; in Play also steering,
// clamping and the ball update.
void updateBar();
// A new round has no previous round-time sample yet.
void clearLastRoundSample();

// The bar's extent in whole view pixels (end points rounded), widened by 10 px
// on each side.
struct BarBox {
  int32_t left, top, right, bottom;
};
BarBox barBox();
