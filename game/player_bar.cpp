#include "game/player_bar.h"

#include <cmath>

#include "game/balls.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/fixed_point.h"
#include "platform/float_math.h"
#include "platform/input.h"

namespace {

PlayerBar bar = {94720, 30720, 0.0f, 20.0f, 1.0f, 0, 0, 0, 0};

// roundWatch at the previous Play frame; 0 while the round has none yet.
int32_t lastRoundSample = 0;

constexpr float kTicksPerStep = 100.0f;     // steps are 10 ms
constexpr float kTurnPerStep = 0.03f;       // radians: 3 per second
constexpr float kFullTurn = 6.2831855f;     // 2 pi in single precision
constexpr int kIdleSleepMicroseconds = 1000;

// Play area for both end points.
constexpr int32_t kMinXFp8 = fp8(8), kMaxXFp8 = fp8(160);
constexpr int32_t kMinYFp8 = fp8(8), kMaxYFp8 = fp8(232);

struct Steer {
  float vx, vy;
};
// By JoystickDirection 1..16 (index 0 unused): the half-way codes take the
// neighbouring straight direction, never the diagonal.
constexpr Steer kSteering[17] = {
    {0, 0},                                //
    {0, -1},  {0, -1}, {-1, -1}, {-1, 0},  // 1 up, 2, 3 up-left, 4
    {-1, 0},  {-1, 0}, {-1, 1},  {0, 1},   // 5 left, 6, 7 down-left, 8
    {0, 1},   {0, 1},  {1, 1},   {1, 0},   // 9 down, 10, 11 down-right, 12
    {1, 0},   {1, 0},  {1, -1},  {0, -1},  // 13 right, 14, 15 up-right, 16
};

// Single-precision value to integer: add 0.5, cut towards zero (so negative
// values lose one unit against positive ones).
int32_t roundHalfUp(float value) { return static_cast<int32_t>(value + 0.5f); }

void steer(float steps) {
  int code = readJoystickDirection();
  if (code < 1 || code > 16) return;
  const Steer& s = kSteering[code];
  float length = std::sqrt(s.vx * s.vx + s.vy * s.vy);
  bar.centreXFp8 += roundHalfUp(steps * ((s.vx / length) * bar.speed) * 256.0f);
  bar.centreYFp8 += roundHalfUp(steps * ((s.vy / length) * bar.speed) * 256.0f);
}

void placeEnds() {
  int32_t sinPart = roundHalfUp(sinFloat(bar.angle) * bar.halfLength * 256.0f);
  int32_t cosPart = roundHalfUp(cosFloat(bar.angle) * bar.halfLength * 256.0f);
  bar.end1XFp8 = bar.centreXFp8 + sinPart;
  bar.end1YFp8 = bar.centreYFp8 - cosPart;
  bar.end2XFp8 = bar.centreXFp8 - sinPart;
  bar.end2YFp8 = bar.centreYFp8 + cosPart;
}

void shiftX(int32_t by) {
  bar.centreXFp8 += by;
  bar.end1XFp8 += by;
  bar.end2XFp8 += by;
}

void shiftY(int32_t by) {
  bar.centreYFp8 += by;
  bar.end1YFp8 += by;
  bar.end2YFp8 += by;
}

// Each correction moves the whole bar; end point 1 is tested first.
void clampToPlayArea() {
  if (bar.end1XFp8 < kMinXFp8) shiftX(kMinXFp8 - bar.end1XFp8);
  if (bar.end2XFp8 < kMinXFp8) shiftX(kMinXFp8 - bar.end2XFp8);
  if (bar.end1XFp8 > kMaxXFp8) shiftX(kMaxXFp8 - bar.end1XFp8);
  if (bar.end2XFp8 > kMaxXFp8) shiftX(kMaxXFp8 - bar.end2XFp8);
  if (bar.end1YFp8 < kMinYFp8) shiftY(kMinYFp8 - bar.end1YFp8);
  if (bar.end2YFp8 < kMinYFp8) shiftY(kMinYFp8 - bar.end2YFp8);
  if (bar.end1YFp8 > kMaxYFp8) shiftY(kMaxYFp8 - bar.end1YFp8);
  if (bar.end2YFp8 > kMaxYFp8) shiftY(kMaxYFp8 - bar.end2YFp8);
}

int32_t wholePixels(int32_t valueFp8) { return (valueFp8 + 128) >> 8; }

}  // namespace

PlayerBar& playerBar() { return bar; }

void clearLastRoundSample() { lastRoundSample = 0; }

void updateBar() {
  int elapsed = elapsedTicks(stepWatch);
  startStopwatch(stepWatch);
  if (elapsed == 0) {
    sleepMicroseconds(kIdleSleepMicroseconds);
    return;
  }
  float steps = static_cast<float>(elapsed) / kTicksPerStep;
  bool playing = loopState().gameState == Play;
  if (playing) steer(steps);

  bar.angle = bar.angle + steps * kTurnPerStep;
  if (bar.angle < 0) bar.angle += kFullTurn;
  if (bar.angle > kFullTurn) bar.angle -= kFullTurn;  // once: a long pause may leave more
  placeEnds();
  if (!playing) return;

  clampToPlayArea();
  int32_t roundTicks = elapsedTicks(roundWatch);
  if (lastRoundSample != 0) updateBalls(roundTicks - lastRoundSample);
  lastRoundSample = roundTicks;
}

BarBox barBox() {
  constexpr int32_t kMargin = 10;  // px
  BarBox box;
  box.left = wholePixels(bar.end1XFp8 < bar.end2XFp8 ? bar.end1XFp8 : bar.end2XFp8) - kMargin;
  box.right = wholePixels(bar.end1XFp8 > bar.end2XFp8 ? bar.end1XFp8 : bar.end2XFp8) + kMargin;
  box.top = wholePixels(bar.end1YFp8 < bar.end2YFp8 ? bar.end1YFp8 : bar.end2YFp8) - kMargin;
  box.bottom = wholePixels(bar.end1YFp8 > bar.end2YFp8 ? bar.end1YFp8 : bar.end2YFp8) + kMargin;
  return box;
}
