#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "game/high_scores.h"
#include "game/main_loop.h"
#include "game/player_bar.h"
#include "imagery/ramp_presets.h"
#include "console/machine/console.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "sprites/compose.h"
#include "sprites/font.h"
#include "sprites/sprites.h"

namespace {

// A Canvas colour that nothing the composition draws can produce over it:
// the glyph planes' key.
constexpr uint16_t kUntouched = kGlyphKey;

class ComposeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    consolePowerOn(ConsoleConfig{});
    ASSERT_TRUE(gameStartup());
  }
  void SetUp() override {
    loopState() = {Title, 0, 0, 0, 0, 8, 1, 1};
    ballSchedule().activeBalls = kNoBall;
    placeBar(160, 120);
    highScoreTable() = HighScoreTable{};
    std::fill_n(canvasPixels(), kCanvasWidth * kCanvasHeight, kUntouched);
  }

  // An upright bar 40 px long about (x, y) view pixels.
  static void placeBar(int x, int y) {
    PlayerBar& bar = playerBar();
    bar.centreXFp8 = x * 256, bar.centreYFp8 = y * 256;
    bar.end1XFp8 = bar.end2XFp8 = x * 256;
    bar.end1YFp8 = (y - 20) * 256, bar.end2YFp8 = (y + 20) * 256;
  }
  static void compose(int state, int slide) {
    loopState().gameState = state;
    loopState().slideOffset = slide;
    std::fill_n(canvasPixels(), kCanvasWidth * kCanvasHeight, kUntouched);
    composeFrame();
  }
  static uint16_t view(int x, int y) { return *canvasViewPixel(x, y); }
  static bool insideCanvas(int x, int y) {
    return x >= -kCanvasMargin && x < kViewWidth + kCanvasMargin && y >= -kCanvasMargin &&
           y < kViewHeight + kCanvasMargin;
  }
  // Canvas pixels from (x, y), Canvas coordinates, width x 22.
  static std::vector<uint16_t> textArea(const uint16_t* canvas, int x, int y, int width) {
    std::vector<uint16_t> out;
    for (int r = y; r < y + 22; ++r) out.insert(out.end(), canvas + r * kCanvasWidth + x, canvas + r * kCanvasWidth + x + width);
    return out;
  }
  // What the text alone looks like there.
  static std::vector<uint16_t> textAlone(const char* text, int x, int y, int width) {
    std::vector<uint16_t> canvas(kCanvasWidth * kCanvasHeight, kUntouched);
    drawText(canvas.data(), kCanvasWidth, x, y, text);
    return textArea(canvas.data(), x, y, width);
  }
};

TEST_F(ComposeTest, TitleElementsLeaveOneByOneAsTheTitleSlides) {
  // Each glyph is probed at plane pixel (10, 20), on a stroke of every glyph;
  // each disc at its centre. An element is drawn while s <= its x + 50.
  struct Element {
    int glyph;  // 0: a disc
    int x, y;
    const ColourRamp* ramp;
  };
  const Element elements[] = {
      {1, 20, 80, nullptr},  {2, 80, 80, nullptr},  {2, 140, 80, nullptr}, {2, 200, 80, nullptr},
      {3, 260, 80, nullptr}, {4, 20, 154, nullptr}, {5, 80, 154, nullptr}, {6, 120, 154, nullptr},
      {0, 60, 164, &glyphRamp2()}, {0, 60, 184, &glyphRamp2()},
      {0, 190, 159, &whiteRamp()}, {0, 190, 189, &ringRamp()},
  };
  placeBar(400, 120);  // out of sight: no bar while sliding in from there
  for (int state : {Title, TitleToPlay, TitleToScores}) {
    for (int s : {0, 69, 70, 71, 110, 111, 240, 241, 310, 311}) {
      loopState().logoFrame = s % 16;
      compose(state, s);
      for (const auto& e : elements) {
        const int px = e.x - s, py = e.glyph ? e.y + 10 : e.y;
        if (!insideCanvas(px, py)) continue;
        const uint16_t drawn = e.glyph ? glyphFrame(e.glyph, s % 16)[20 * 64 + 10] : e.ramp->colourAt(0);
        EXPECT_EQ(view(px, py), s <= e.x + 50 ? drawn : kUntouched)
            << "state " << state << " s " << s << " element at " << e.x << "," << e.y;
      }
    }
  }
}

TEST_F(ComposeTest, PlayShowsTheClockAndTheScore) {
  struct Case {
    int seconds;
    int score;
    const char* time;
    const char* scoreText;
  };
  const Case cases[] = {
      {0, 0, "TIME 0:00", "SCORE 0"},
      {65, 7, "TIME 1:05", "SCORE 7"},
      {245, 123, "TIME 4:05", "SCORE 123"},
  };
  for (const auto& c : cases) {
    startStopwatch(roundWatch);
    sleepMicroseconds(c.seconds * 1000000);
    loopState().score = c.score;
    compose(Play, 0);
    EXPECT_EQ(textArea(canvasPixels(), 264, 68, 150), textAlone(c.time, 264, 68, 150)) << c.time;
    EXPECT_EQ(textArea(canvasPixels(), 264, 278, 150), textAlone(c.scoreText, 264, 278, 150)) << c.scoreText;
  }
  // The end of play shows the whole round, whatever the clock says.
  startStopwatch(roundWatch);
  loopState().score = 42;
  compose(PlayToScores, 30);
  EXPECT_EQ(textArea(canvasPixels(), 234, 68, 150), textAlone("TIME 4:05", 234, 68, 150)) << "slid 30 px left";
  EXPECT_EQ(textArea(canvasPixels(), 234, 278, 120), textAlone("SCORE 42", 234, 278, 120)) << "left of the footer";
}

TEST_F(ComposeTest, TheBarShowsOnlyWithinItsSlideLimits) {
  struct Case {
    int state;
    int32_t centreXFp8;  // Fp8
    bool drawn;
  };
  const Case cases[] = {
      {TitleToPlay, 89599, true},   {TitleToPlay, 89600, false},  {ScoresToPlay, 89599, true},
      {ScoresToPlay, 89600, false}, {PlayToScores, -7679, true},  {PlayToScores, -7680, false},
      {Play, 160 * 256, true},      {Title, 160 * 256, false},    {Scores, 160 * 256, false},
  };
  // At y = 200 the bar's centre is clear of every title element.
  for (const auto& c : cases) {
    placeBar(0, 200);
    PlayerBar& bar = playerBar();
    bar.centreXFp8 = bar.end1XFp8 = bar.end2XFp8 = c.centreXFp8;
    compose(c.state, 0);
    const int x = (c.centreXFp8 + 128) >> 8;
    EXPECT_EQ(view(x, 200), c.drawn ? barRamp().colourAt(0) : kUntouched) << "state " << c.state << " x " << c.centreXFp8;
  }
}

TEST_F(ComposeTest, GlowsLieBeneathDiscsAndHiddenBallsAreNotDrawn) {
  // The newest ball comes first in the active list: a red disc above a red
  // glow at the same place, and a hidden ball elsewhere.
  BallSchedule& s = ballSchedule();
  const Ball kept[3] = {s.balls[0], s.balls[1], s.balls[2]};
  Ball& disc = s.balls[0];
  Ball& glow = s.balls[1];
  Ball& hidden = s.balls[2];
  disc = {ballLink(1), 0, 1, kBallRed, 0, kBallRadiusFp8, 0, 0, 100 * 256, 100 * 256, 0, 0};
  glow = {ballLink(2), 0, 1, kBallRed | kBallHit, 4, kBallRadiusFp8, 0, 0, 100 * 256, 100 * 256, 0, 0};
  hidden = {kNoBall, 0, 0, kBallGreen, 0, kBallRadiusFp8, 0, 0, 200 * 256, 60 * 256, 0, 0};
  s.activeBalls = ballLink(0);
  compose(Play, 0);
  EXPECT_EQ(view(100, 100), ringRamp().colourAt(0)) << "the disc covers the glow";
  EXPECT_NE(view(100 + 12, 100), kUntouched) << "the glow shows around the disc";
  EXPECT_EQ(view(200, 60), kUntouched) << "a ball not shown";
  s.activeBalls = kNoBall;
  for (int i = 0; i < 3; ++i) s.balls[i] = kept[i];
}

TEST_F(ComposeTest, ScoreTableSlidesWithTheState) {
  struct Case {
    int state;
    int slide;
    int tableX;  // the table's offset
  };
  const Case cases[] = {
      {Scores, 0, 0}, {Scores, 50, 0}, {ScoresToPlay, 50, -50}, {TitleToScores, 100, 220}, {PlayToScores, 200, 120},
  };
  highScoreTable().count = 0;
  for (const auto& c : cases) {
    compose(c.state, c.slide);
    const int x = 99 + c.tableX;
    const int width = std::min(240, kCanvasWidth - x);
    EXPECT_EQ(textArea(canvasPixels(), x, 74, width), textAlone("SUPER QUIBBO SCORES", x, 74, width))
        << "state " << c.state << " slide " << c.slide;
  }
}

TEST_F(ComposeTest, OtherStatesShowTheBackgroundAlone) {
  for (int state : {0, 8, -1, 1000}) {
    compose(state, 0);
    EXPECT_TRUE(std::all_of(canvasPixels(), canvasPixels() + kCanvasWidth * kCanvasHeight,
                            [](uint16_t p) { return p == kUntouched; }))
        << state;
  }
}

}  // namespace
