#include <gtest/gtest.h>

#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "game/player_bar.h"
#include "console/machine/console.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "sprites/distance.h"

namespace {

constexpr int32_t kMidXFp8 = 20480;  // 80 px: far from every play-area limit
constexpr int32_t kMidYFp8 = 30720;  // 120 px

// A simulated console in the virtual clock; each frame lets a chosen number of
// ticks pass on stepWatch before updateBar runs.
class PlayerBarTest : public testing::Test {
 protected:
  void SetUp() override {
    consolePowerOn(ConsoleConfig{});
    buildSqrtTable();
    parseBallPatterns(nullptr, 0, 1024);
    ballSchedule().frameTimeSum = 0;
    ballSchedule().frameTimeSamples = 0;
    loopState().gameState = Play;
    PlayerBar& bar = playerBar();
    bar.centreXFp8 = kMidXFp8;
    bar.centreYFp8 = kMidYFp8;
    bar.angle = 0.0f;
    clearLastRoundSample();
    startStopwatch(roundWatch);
    startStopwatch(stepWatch);
  }

  // Lets ticks pass (100 us each), then runs the bar's frame.
  void frameAfter(int ticks, uint8_t contacts = 0) {
    consoleSetInput(contacts, 0);
    sleepMicroseconds(ticks * 100);
    updateBar();
  }
};

TEST_F(PlayerBarTest, SteeringRoundsHalfUpSoNegativeStepsLoseAUnit) {
  const struct {
    const char* what;
    uint8_t contacts;
    int32_t dx, dy;
  } cases[] = {
      {"left", kContactLeft, -767, 0},   // trunc(-768 + 0.5)
      {"right", kContactRight, 768, 0},
      {"up", kContactUp, 0, -767},
      {"down", kContactDown, 0, 768},
      {"up-left: 1/sqrt(2) of a step", kContactUpLeft, -542, -542},  // -543.06
      {"down-right", kContactDownRight, 543, 543},
      {"half-way up and up-left takes up", kContactUp | kContactUpLeft, 0, -767},
      {"half-way left and down-left takes left", kContactLeft | kContactDownLeft, -767, 0},
      {"centred", 0, 0, 0},
  };
  for (const auto& c : cases) {
    playerBar().centreXFp8 = kMidXFp8;
    playerBar().centreYFp8 = kMidYFp8;
    frameAfter(300, c.contacts);  // t = 3.0 steps of 10 ms
    EXPECT_EQ(playerBar().centreXFp8 - kMidXFp8, c.dx) << c.what;
    EXPECT_EQ(playerBar().centreYFp8 - kMidYFp8, c.dy) << c.what;
  }
}

TEST_F(PlayerBarTest, SteersOnlyInPlay) {
  loopState().gameState = Scores;
  frameAfter(300, kContactLeft);
  EXPECT_EQ(playerBar().centreXFp8, kMidXFp8);
}

TEST_F(PlayerBarTest, TurnsClockwiseAndPlacesTheEnds) {
  frameAfter(100);  // one step: 0.03 rad
  const PlayerBar& bar = playerBar();
  EXPECT_FLOAT_EQ(bar.angle, 0.03f);
  // sin 0.03 x 20 px = 0.600 px (153.6), cos 0.03 x 20 px = 19.991 px (5117.7).
  EXPECT_EQ(bar.end1XFp8, kMidXFp8 + 154);
  EXPECT_EQ(bar.end1YFp8, kMidYFp8 - 5118);
  EXPECT_EQ(bar.end2XFp8, kMidXFp8 - 154);
  EXPECT_EQ(bar.end2YFp8, kMidYFp8 + 5118);
}

TEST_F(PlayerBarTest, AngleIsReducedByOneTurnOnly) {
  const struct {
    float before;
    int ticks;
    float after;
  } cases[] = {
      {6.2f, 300, 6.29f - 6.2831855f},
      {-1.0f, 100, -0.97f + 6.2831855f},
      {6.0f, 100000, 36.0f - 6.2831855f},  // a 10-second frame: still above 2 pi
  };
  for (const auto& c : cases) {
    playerBar().angle = c.before;
    frameAfter(c.ticks);
    EXPECT_NEAR(playerBar().angle, c.after, 1e-5) << c.before << " + " << c.ticks << " ticks";
  }
}

TEST_F(PlayerBarTest, ClampingMovesTheWholeBarBackIntoThePlayArea) {
  // After one step the angle is 1.03: the ends lie 4389 apart from the centre
  // across and 2636 along y (0.857 and 0.515 of 20 px).
  const struct {
    const char* what;
    int32_t centreXFp8, centreYFp8;
    int32_t* end;  // the end that lands on the limit
    int32_t limit;
  } cases[] = {
      {"end 1 past 160 px", 40000, kMidYFp8, &playerBar().end1XFp8, 40960},
      {"end 2 left of 8 px", 4000, kMidYFp8, &playerBar().end2XFp8, 2048},
      {"end 1 above 8 px", kMidXFp8, 3000, &playerBar().end1YFp8, 2048},
      {"end 2 below 232 px", kMidXFp8, 59000, &playerBar().end2YFp8, 59392},
  };
  for (const auto& c : cases) {
    PlayerBar& bar = playerBar();
    bar.centreXFp8 = c.centreXFp8;
    bar.centreYFp8 = c.centreYFp8;
    bar.angle = 1.0f;
    frameAfter(100);
    EXPECT_EQ(*c.end, c.limit) << c.what;
    EXPECT_EQ(bar.end1XFp8 - bar.end2XFp8, 2 * 4389) << c.what;
    EXPECT_EQ(bar.end2YFp8 - bar.end1YFp8, 2 * 2636) << c.what;
    EXPECT_EQ(bar.end1XFp8 + bar.end2XFp8, 2 * bar.centreXFp8) << c.what;
    EXPECT_EQ(bar.end1YFp8 + bar.end2YFp8, 2 * bar.centreYFp8) << c.what;
  }
}

TEST_F(PlayerBarTest, LeavesThePlayAreaOutsidePlay) {
  loopState().gameState = PlayToScores;
  playerBar().centreXFp8 = -5000;
  playerBar().angle = 1.0f;
  frameAfter(100);
  EXPECT_EQ(playerBar().centreXFp8, -5000);
  EXPECT_EQ(playerBar().end2XFp8, -5000 - 4389);
}

TEST_F(PlayerBarTest, AFrameWithoutATickSleepsAndDoesNothingElse) {
  frameAfter(300);
  frameAfter(300);
  PlayerBar before = playerBar();
  int32_t playTime = ballSchedule().playTime;
  uint64_t now = clockNanoseconds();
  consoleSetInput(kContactLeft, 0);
  updateBar();  // no time has passed since the last frame
  EXPECT_EQ(clockNanoseconds() - now, 1000000u);
  EXPECT_EQ(playerBar().centreXFp8, before.centreXFp8);
  EXPECT_EQ(playerBar().angle, before.angle);
  EXPECT_EQ(playerBar().end1XFp8, before.end1XFp8);
  EXPECT_EQ(ballSchedule().playTime, playTime);
}

TEST_F(PlayerBarTest, BallsRunFromTheSecondPlayFrameOn) {
  frameAfter(300);
  EXPECT_EQ(ballSchedule().playTime, 0) << "the first frame only takes the sample";
  frameAfter(300);
  EXPECT_EQ(ballSchedule().playTime, 300);
  frameAfter(500);
  EXPECT_EQ(ballSchedule().playTime, 800);
  loopState().gameState = PlayToScores;
  frameAfter(300);
  EXPECT_EQ(ballSchedule().playTime, 800) << "no balls outside Play";
}

TEST(BarBox, RoundsTheEndsToPixelsAndWidensByTen) {
  PlayerBar& bar = playerBar();
  bar.end1XFp8 = 1000;  // 3.9 px
  bar.end1YFp8 = 2000;  // 7.8 px
  bar.end2XFp8 = 5000;  // 19.5 px
  bar.end2YFp8 = -200;  // -0.8 px
  BarBox box = barBox();
  EXPECT_EQ(box.left, 4 - 10);
  EXPECT_EQ(box.right, 20 + 10);
  EXPECT_EQ(box.top, -1 - 10);
  EXPECT_EQ(box.bottom, 8 + 10);
}

}  // namespace
