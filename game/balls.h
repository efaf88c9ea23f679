#pragma once
// The balls in play: activation by play time, flight, removal, touches with
// the bar and the score. Works on the ball schedule (game/ball_schedule.h).
#include <cstdint>

// One Play frame's step, given the ticks of roundWatch since the previous Play
// frame. Not called in the first frame of a round.
void updateBalls(int32_t dt);

// True when a ball at (x, y) with the given radius, all Fp8, touches the bar.
bool ballHitsBar(int32_t x, int32_t y, int32_t radius);

// Length of the active list (balls flying, not yet shown, or touched).
int32_t activeBallCount();
