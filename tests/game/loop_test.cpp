#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/main_loop.h"
#include "game/player_bar.h"
#include "console/machine/console.h"
#include "platform/clock.h"

namespace {

class LoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    consolePowerOn(ConsoleConfig{});
    ASSERT_TRUE(gameStartup());
  }
  void SetUp() override { loopState() = {Title, 0, 0, 0, 0, 8, 1, 1}; }

  LoopState& loop = loopState();
};

// Steps until the state changes; returns the number of frames taken.
int framesUntilStateChanges() {
  int32_t from = loopState().gameState;
  int frames = 0;
  while (loopState().gameState == from && frames < 1000) {
    stepGameState(0);
    ++frames;
  }
  return frames;
}

TEST_F(LoopTest, TitleHandsOverWithoutRenderingOrLogoStep) {
  struct Case {
    ButtonFlags flags;
    int32_t state;
  };
  const Case cases[] = {
      {kButtonStart, TitleToPlay},
      {kButtonStart | kButtonA, TitleToPlay},  // START is tested first
      {kButtonA, TitleToScores},
      {kButtonX, Title},
      {0, Title},
  };
  for (const auto& c : cases) {
    loop = {Title, 55, 9, 0, 0, 8, 1, 1};
    playerBar().centreXFp8 = 1234;
    stepGameState(c.flags);
    EXPECT_EQ(loop.gameState, c.state) << c.flags;
    bool handedOver = c.state != Title;
    EXPECT_EQ(loop.logoFrame, handedOver ? 8 : 9) << "the logo steps only when the title renders";
    if (handedOver) {
      EXPECT_EQ(loop.slideOffset, 0);
    }
    if (c.state == TitleToPlay) {
      EXPECT_EQ(playerBar().centreXFp8, 94720);
      EXPECT_EQ(playerBar().centreYFp8, 30720);
    }
  }
}

TEST_F(LoopTest, LogoPulsesBetweenZeroAndFifteen) {
  const int expected[] = {9, 10, 11, 12, 13, 14, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  for (int frame : expected) {
    stepGameState(0);
    EXPECT_EQ(loop.logoFrame, frame);
  }
}

TEST_F(LoopTest, SlideIntoPlayTakes107FramesAndStartsTheRound) {
  loop.score = 42;
  stepGameState(kButtonStart);
  ASSERT_EQ(loop.gameState, TitleToPlay);
  EXPECT_EQ(framesUntilStateChanges(), 107);
  EXPECT_EQ(loop.gameState, Play);
  EXPECT_EQ(loop.slideOffset, 321);
  EXPECT_EQ(loop.score, 0);
  EXPECT_EQ(playerBar().centreXFp8, 94720 - 107 * 768);
  EXPECT_LE(elapsedTicks(roundWatch), 1);
}

TEST_F(LoopTest, RoundEndsOnTheFirstFrameAfterItsLength) {
  loop.gameState = Play;
  startStopwatch(roundWatch);
  sleepMicroseconds(245800000);  // exactly 2,458,000 ticks: not yet over
  stepGameState(0);
  EXPECT_EQ(loop.gameState, Play);
  sleepMicroseconds(100);
  stepGameState(0);
  EXPECT_EQ(loop.gameState, PlayToScores);
  EXPECT_EQ(loop.slideOffset, 0);
}

TEST_F(LoopTest, PlayToScoresSlidesTheBarOutAndShowsTheTable) {
  loop.gameState = PlayToScores;
  playerBar().centreXFp8 = 10000;
  EXPECT_EQ(framesUntilStateChanges(), 107);
  EXPECT_EQ(loop.gameState, Scores);
  EXPECT_EQ(loop.slideOffset, 0);
  EXPECT_EQ(playerBar().centreXFp8, 10000 - 107 * 768);
}

TEST_F(LoopTest, OnlyTheFirstReplayChangesTheRamp) {
  loop.gameState = Scores;
  stepGameState(0);
  EXPECT_EQ(loop.gameState, Scores);
  stepGameState(kButtonStart);  // held START acts at once
  EXPECT_EQ(loop.gameState, ScoresToPlay);
  EXPECT_EQ(loop.replayRampChange, 0);
  EXPECT_EQ(playerBar().centreXFp8, 94720);
  EXPECT_EQ(framesUntilStateChanges(), 107);
  EXPECT_EQ(loop.gameState, Play);
}

TEST_F(LoopTest, TitleToScoresEndsInScores) {
  stepGameState(kButtonA);
  EXPECT_EQ(framesUntilStateChanges(), 107);
  EXPECT_EQ(loop.gameState, Scores);
  EXPECT_EQ(loop.slideOffset, 0);
}

TEST_F(LoopTest, UnknownStateDoesNothing) {
  loop.gameState = 9;
  stepGameState(kButtonStart | kButtonA);
  EXPECT_EQ(loop.gameState, 9);
  EXPECT_EQ(loop.slideOffset, 0);
}

}  // namespace
