#include "game/balls.h"

#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "game/player_bar.h"
#include "platform/fixed_point.h"
#include "sprites/distance.h"

namespace {

constexpr int32_t kStartXFp8 = fp8(340);  // just right of the view
constexpr int32_t kStartYFp8 = fp8(120);
constexpr int32_t kViewWidthFp8 = fp8(320);
constexpr int32_t kViewHeightFp8 = fp8(240);

// Frame times accepted as averaging samples, and the count after which the
// average replaces the measured frame time.
constexpr int32_t kMinSampleTicks = 200;
constexpr int32_t kMaxSampleTicks = 1000;
constexpr int32_t kSamplesBeforeAveraging = 10;

constexpr int32_t kHitMarginFp8 = fp8(8);  // beyond the ball's radius
constexpr int32_t kBoxMarginPx = 10;     // around barBox, which has its own 10 px
constexpr int32_t kLastHitFrame = 23;    // the glow lasts 23 frames
constexpr int32_t kGreenPoints = 1;
constexpr int32_t kRedPoints = -2;

// Positions wrap in 32 bits as on the console: (start - offset) - (speed x e >> 8),
// with the product wrapping before the arithmetic shift.
int32_t flightPosition(int32_t start, int32_t offset, int32_t speed, int32_t elapsed) {
  int32_t travelled = static_cast<int32_t>(static_cast<uint32_t>(speed) * static_cast<uint32_t>(elapsed)) >> 8;
  return static_cast<int32_t>(static_cast<uint32_t>(start) - static_cast<uint32_t>(offset) -
                              static_cast<uint32_t>(travelled));
}

// The frame time the balls advance by: the measured one until more than ten
// samples are in, then the running average of all samples of the round.
int32_t smoothedFrameTime(BallSchedule& s, int32_t dt) {
  if (dt >= kMinSampleTicks && dt <= kMaxSampleTicks) {
    ++s.frameTimeSamples;
    s.frameTimeSum += dt;
  }
  if (s.frameTimeSamples > kSamplesBeforeAveraging) return s.frameTimeSum / s.frameTimeSamples;
  return dt;
}

void activateDueBalls(BallSchedule& s) {
  while (s.nextBall < s.ballCount && s.playTime >= s.balls[s.nextBall].startTime) {
    const int32_t index = s.nextBall++;
    s.balls[index].next = s.activeBalls;
    s.activeBalls = ballLink(index);
  }
}

void moveBalls(BallSchedule& s) {
  for (Ball* ball = firstActiveBall(s); ball; ball = nextActiveBall(s, *ball)) {
    int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(s.playTime) -
                                           static_cast<uint32_t>(ball->startTime));
    ball->xFp8 = flightPosition(kStartXFp8, ball->offsetXFp8, ball->speedXFp16, elapsed);
    ball->yFp8 = flightPosition(kStartYFp8, ball->offsetYFp8, ball->speedYFp16, elapsed);
    int32_t r = ball->radiusFp8;
    if (!ball->shown && -r < ball->xFp8 && ball->xFp8 < r + kViewWidthFp8 && -r < ball->yFp8 &&
        ball->yFp8 < r + kViewHeightFp8) {
      ball->shown = 1;
    }
  }
}

// Shown balls that have left at the left, top or bottom are unlinked; balls
// not yet shown stay (they are still on their way in).
void dropDepartedBalls(BallSchedule& s) {
  int32_t* link = &s.activeBalls;
  while (*link != kNoBall) {
    Ball* ball = &s.balls[*link - 1];
    int32_t r = ball->radiusFp8;
    if (ball->shown && (ball->xFp8 < -r || ball->yFp8 < -r || ball->yFp8 > r + kViewHeightFp8)) {
      *link = ball->next;
    } else {
      link = &ball->next;
    }
  }
}

void scoreTouch(const Ball& ball) {
  int32_t& score = loopState().score;
  score += (ball.flags & kBallRed) ? kRedPoints : kGreenPoints;
  if (score < 0) score = 0;
}

// A touched ball counts once, then glows for 23 frames and is hidden.
void touchAndAnimate(BallSchedule& s) {
  for (Ball* ball = firstActiveBall(s); ball; ball = nextActiveBall(s, *ball)) {
    if (ball->shown && !(ball->flags & kBallHit) && ballHitsBar(ball->xFp8, ball->yFp8, ball->radiusFp8)) {
      scoreTouch(*ball);
      ball->hitFrame = 0;
      ball->flags |= kBallHit;
    }
    if (ball->flags & kBallHit) {
      if (++ball->hitFrame > kLastHitFrame) ball->shown = 0;
    }
  }
}

}  // namespace

void updateBalls(int32_t dt) {
  BallSchedule& s = ballSchedule();
  s.playTime += smoothedFrameTime(s, dt);
  activateDueBalls(s);
  moveBalls(s);
  dropDepartedBalls(s);
  touchAndAnimate(s);
}

bool ballHitsBar(int32_t x, int32_t y, int32_t radius) {
  BarBox box = barBox();
  if (x < (box.left - kBoxMarginPx) * 256 || x > (box.right + kBoxMarginPx) * 256 ||
      y < (box.top - kBoxMarginPx) * 256 || y > (box.bottom + kBoxMarginPx) * 256) {
    return false;
  }
  const PlayerBar& bar = playerBar();
  int32_t d = segmentDistance(x, y, bar.end1XFp8, bar.end1YFp8, bar.end2XFp8, bar.end2YFp8);
  return d <= radius + kHitMarginFp8;
}

int32_t activeBallCount() {
  int32_t count = 0;
  BallSchedule& s = ballSchedule();
  for (const Ball* ball = firstActiveBall(s); ball; ball = nextActiveBall(s, *ball)) ++count;
  return count;
}
