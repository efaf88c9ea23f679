#pragma once
// The ball formations of a round: the built-in pattern table parsed into the
// ball schedule, and the schedule state the ball update works on.
//
// Pattern lines hold entries "(a,b,c,d,L)": a px left of x = 340 px and b px
// above y = 120 px is the start point, c and d are the leftward and upward
// speeds in 1/65536 px per tick, L = 'R' makes a red ball, any other character
// a green one. Each line is one time slot; its entries start together.
#include <cstdint>

#include "platform/fixed_point.h"

// Ball flags.
constexpr int32_t kBallRed = 1;
constexpr int32_t kBallGreen = 2;
constexpr int32_t kBallHit = 4;

// The active list links balls by their place in the schedule (index + 1; 0
// ends the list, as in a schedule still all zero), so the list means the same
// wherever the schedule lies in memory.
constexpr int32_t kNoBall = 0;
constexpr int32_t ballLink(int32_t index) { return index + 1; }

struct Ball {
  int32_t next;       // ballLink of the next ball in the active list (newest first), or kNoBall
  int32_t startTime;  // play time in ticks at which the ball becomes active
  uint8_t shown;      // 1 while its disc overlaps the view
  int32_t flags;      // kBallRed or kBallGreen, plus kBallHit once touched
  int32_t hitFrame;   // frames since the touch
  int32_t radiusFp8;
  int32_t offsetXFp8;  // left of the start x
  int32_t offsetYFp8;  // above the start y
  int32_t xFp8;        // view position of the centre
  int32_t yFp8;
  int32_t speedXFp16;  // leftward, pixels per tick
  int32_t speedYFp16;  // upward
};

constexpr int32_t kMaxBalls = 10000;
constexpr int32_t kBallLineSpacing = 1024;  // ticks between pattern lines
constexpr int32_t kBallRadiusFp8 = fp8(8);

struct BallSchedule {
  Ball balls[kMaxBalls];       // 0 .. ballCount - 1 in table order
  int32_t ballCount;
  int32_t nextBall;            // first record not yet active
  int32_t activeBalls;         // ballLink of the head of the active list, newest first, or kNoBall
  int32_t playTime;            // ticks of play in this round
  int32_t frameTimeSum;        // frame-time averaging of the ball update
  int32_t frameTimeSamples;
};

BallSchedule& ballSchedule();

// The active list's first ball, and the one after a ball in it: null at the end.
inline Ball* firstActiveBall(BallSchedule& s) {
  return s.activeBalls == kNoBall ? nullptr : &s.balls[s.activeBalls - 1];
}
inline Ball* nextActiveBall(BallSchedule& s, const Ball& ball) {
  return ball.next == kNoBall ? nullptr : &s.balls[ball.next - 1];
}

// Parses the lines into a fresh schedule, spacing the lines' start times by
// spacing ticks. Lines longer than 999 characters are cut there; entries past
// kMaxBalls are left out.
void parseBallPatterns(const char* const* lines, int32_t lineCount, int32_t spacing);

// Parses chart text (lines ended by '\n', the last one's optional) into a
// fresh schedule as parseBallPatterns does its lines.
void parseBallChart(const char* chart, uint32_t length, int32_t spacing);
// The entries a chart holds, as parseBallChart reads them; counting stops
// once past kMaxBalls.
int32_t countChartBalls(const char* chart, uint32_t length);

// Clears the frame-time averaging and parses the round song's chart (the
// built-in table unless a song is chosen).
void buildBallSchedule();
