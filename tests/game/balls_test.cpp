#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/ball_schedule.h"
#include "game/balls.h"
#include "game/game_state.h"
#include "game/player_bar.h"
#include "sprites/distance.h"

namespace {

constexpr int32_t px(int32_t pixels) { return pixels * 256; }

// An upright bar at x = 80 px from y = 100 px to 140 px.
void placeBar() {
  PlayerBar& bar = playerBar();
  bar.centreXFp8 = px(80);
  bar.centreYFp8 = px(120);
  bar.end1XFp8 = px(80);
  bar.end1YFp8 = px(100);
  bar.end2XFp8 = px(80);
  bar.end2YFp8 = px(140);
}

class BallsTest : public testing::Test {
 protected:
  void SetUp() override {
    buildSqrtTable();
    placeBar();
    loopState().score = 0;
  }

  // A fresh schedule from the given lines, spaced 1024 ticks apart.
  void schedule(const std::vector<std::string>& lines) {
    std::vector<const char*> pointers;
    for (const std::string& line : lines) pointers.push_back(line.c_str());
    parseBallPatterns(pointers.data(), static_cast<int32_t>(pointers.size()), kBallLineSpacing);
    ballSchedule().frameTimeSum = 0;
    ballSchedule().frameTimeSamples = 0;
  }

  static std::vector<const Ball*> activeList() {
    std::vector<const Ball*> list;
    BallSchedule& s = ballSchedule();
    for (const Ball* b = firstActiveBall(s); b; b = nextActiveBall(s, *b)) list.push_back(b);
    return list;
  }

  // A resting ball (no speed) whose centre is dx px right of the bar, at y px.
  static std::string restingBall(int32_t dx, int32_t y, char colour) {
    char text[48];
    std::snprintf(text, sizeof text, "(%d,%d,0,0,%c)", static_cast<int>(340 - 80 - dx), static_cast<int>(120 - y),
                  colour);
    return text;
  }
};

TEST_F(BallsTest, FrameTimeIsAveragedAfterTheEleventhAcceptedSample) {
  schedule({});
  const struct {
    int32_t dt, advance;
  } frames[] = {
      {150, 150},    // too short to be a sample, used as measured
      {300, 300}, {300, 300}, {300, 300}, {300, 300}, {300, 300},
      {300, 300}, {300, 300}, {300, 300}, {300, 300}, {300, 300},  // ten samples
      {1500, 1500},  // too long to be a sample; still only ten
      {311, 301},    // the eleventh: 3311 / 11
      {5000, 301},   // not a sample, but the average now rules every frame
      {200, 292},    // twelfth sample: 3511 / 12, truncated
  };
  int32_t playTime = 0;
  int frame = 0;
  for (const auto& f : frames) {
    updateBalls(f.dt);
    playTime += f.advance;
    EXPECT_EQ(ballSchedule().playTime, playTime) << "frame " << frame++ << " dt " << f.dt;
  }
}

TEST_F(BallsTest, BallsOfALineArriveTogetherNewestFirst) {
  schedule({"", "(0,0,800,0,G)(0,-35,800,0,R)(0,35,800,0,G)", "(0,0,800,0,R)"});
  updateBalls(1023);
  EXPECT_TRUE(activeList().empty());
  updateBalls(1);  // play time 1024: the line's slot
  const Ball* balls = ballSchedule().balls;
  EXPECT_EQ(activeList(), (std::vector<const Ball*>{&balls[2], &balls[1], &balls[0]}));
  EXPECT_EQ(ballSchedule().nextBall, 3);
  updateBalls(1024);
  EXPECT_EQ(activeList().front(), &balls[3]);
}

TEST_F(BallsTest, FlightPositions) {
  const struct {
    const char* what;
    const char* entry;
    int32_t e, x, y;
  } cases[] = {
      {"start point", "(0,0,800,0,G)", 0, 87040, 30720},
      {"one tick short of the left edge", "(0,0,800,0,G)", 27852, 3, 30720},
      {"reaches x = 0", "(0,0,800,0,G)", 27853, 0, 30720},
      {"offsets and an upward speed", "(10,20,0,256,G)", 1000, 87040 - 2560, 30720 - 5120 - 1000},
      {"the product wraps to 0", "(0,0,65536,0,G)", 65536, 87040, 30720},
      {"the product wraps negative", "(0,0,32768,0,G)", 65536, 87040 + 8388608, 30720},
  };
  for (const auto& c : cases) {
    schedule({c.entry});
    updateBalls(c.e);
    const Ball& ball = ballSchedule().balls[0];
    EXPECT_EQ(ball.xFp8, c.x) << c.what;
    EXPECT_EQ(ball.yFp8, c.y) << c.what;
  }
}

TEST_F(BallsTest, ShownWhileOverlappingTheViewDroppedAfterLeaving) {
  const struct {
    const char* what;
    const char* entry;
    std::vector<int32_t> steps;  // dt of each update
    uint8_t shown;
    bool listed;
  } cases[] = {
      {"still right of the view", "(0,0,800,0,G)", {100}, 0, true},
      {"its disc reaches into the view", "(0,0,800,0,G)", {1000}, 1, true},
      {"left through the left edge", "(0,0,800,0,G)", {10000, 20000}, 1, false},
      {"left through the bottom", "(100,0,0,-800,G)", {1000, 19000}, 1, false},
      {"left through the top", "(100,0,0,800,G)", {1000, 19000}, 1, false},
      {"the right edge does not drop", "(100,0,-800,0,G)", {1000, 19000}, 1, true},
      {"never shown is never dropped", "(0,0,800,0,G)", {40000}, 0, true},
  };
  for (const auto& c : cases) {
    schedule({c.entry});
    for (int32_t dt : c.steps) updateBalls(dt);
    EXPECT_EQ(ballSchedule().balls[0].shown, c.shown) << c.what;
    EXPECT_EQ(activeList().size(), c.listed ? 1u : 0u) << c.what;
  }
}

TEST_F(BallsTest, TouchScoresAndNeverTakesTheScoreBelowZero) {
  const struct {
    char colour;
    int32_t before, after;
  } cases[] = {
      {'G', 0, 1}, {'G', 5, 6}, {'R', 5, 3}, {'R', 1, 0}, {'R', 0, 0},
  };
  for (const auto& c : cases) {
    schedule({restingBall(16, 120, c.colour)});
    loopState().score = c.before;
    updateBalls(1);
    EXPECT_EQ(loopState().score, c.after) << c.colour << " at " << c.before;
  }
}

TEST_F(BallsTest, TouchReachesRadiusPlusEightPixels) {
  const struct {
    const char* what;
    int32_t dx, y;
    bool touches;
  } cases[] = {
      {"16 px beside the bar", 16, 120, true},
      {"17 px beside the bar", 17, 120, false},
      {"16 px beyond end 2", 0, 156, true},
      {"17 px beyond end 2", 0, 157, false},
      {"12 px right of and below end 2: 17 px", 12, 152, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ballHitsBar(px(80 + c.dx), px(c.y), kBallRadiusFp8), c.touches) << c.what;
  }
  // A huge ball is still only tested inside the box around the bar.
  EXPECT_TRUE(ballHitsBar(px(100), px(120), px(100)));
  EXPECT_FALSE(ballHitsBar(px(100) + 1, px(120), px(100))) << "past the box: 80 + 10 + 10 px";
}

TEST_F(BallsTest, ATouchedBallCountsOnceGlowsThenHides) {
  schedule({restingBall(10, 120, 'G')});
  updateBalls(1);
  const Ball& ball = ballSchedule().balls[0];
  EXPECT_EQ(loopState().score, 1);
  EXPECT_EQ(ball.hitFrame, 1) << "drawn as a glow in the frame of the touch";
  EXPECT_EQ(ball.flags, kBallGreen | kBallHit);
  for (int frame = 2; frame <= 23; ++frame) updateBalls(1);
  EXPECT_EQ(ball.shown, 1) << "glows for 23 frames";
  updateBalls(1);
  EXPECT_EQ(ball.shown, 0);
  for (int frame = 0; frame < 10; ++frame) updateBalls(1);
  EXPECT_EQ(loopState().score, 1) << "counted once";
  EXPECT_EQ(ball.shown, 0) << "shown again by the motion, hidden again by the animation";
  EXPECT_EQ(activeList().size(), 1u) << "a hidden ball stays listed";
}

}  // namespace
