#pragma once
// The player's bar: 40 px long, turning steadily about its centre, steered in play.
#include <cstdint>

struct PlayerBar {
  int32_t centreX;  // fp8 view pixels
  int32_t centreY;  // fp8
  float angle;      // radians, 0..2pi
  float halfLength; // pixels
  float speed;      // pixels per 10 ms
  int32_t end1X, end1Y;  // fp8
  int32_t end2X, end2Y;  // fp8
};

PlayerBar& playerBar();

// Once per frame in every state: rotation, end points; in Play also steering,
// clamping and the ball update.
void updateBar();
// A new round has no previous round-time sample yet.
void clearLastRoundSample();
