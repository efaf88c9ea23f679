#include "sprites/compose.h"

#include <algorithm>
#include <cstdio>

#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "game/high_scores.h"
#include "game/player_bar.h"
#include "game/song_menu.h"
#include "imagery/ramp_presets.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fixed_point.h"
#include "sprites/distance.h"
#include "sprites/font.h"
#include "sprites/sprites.h"

namespace {

constexpr int32_t kDiscRadiusFp8 = fp8(8);  // every disc and the bar: 8 px edge
constexpr int kTicksPerSecond = 10000;
constexpr int kTicksPerMinute = 600000;

// The bar slides in from the right and out to the left; off these limits it
// would leave the Canvas.
constexpr int32_t kBarSlideInLimitFp8 = fp8(350) - 1;  // centre x below 350 px
constexpr int32_t kBarSlideOutLimitFp8 = fp8(-30) + 1;  // centre x above -30 px

// Title elements slide left by s and are left out once s passes their x + 50,
// which keeps each glyph plane and disc inside the Canvas margin.
bool stillShown(int x, int s) { return s <= x + 50; }

void titleGlyph(int glyph, int x, int y, int frame, int s) {
  if (stillShown(x, s)) drawGlyph(glyph, x - s, y, frame);
}

void titleDisc(int x, int y, const ColourRamp& ramp, int s) {
  if (stillShown(x, s)) drawBallDisc((x - s) * 256, y * 256, kDiscRadiusFp8, ramp);
}

void drawTitle(int s, int frame) {
  // "COOOL" and below it the time of play, 4:05, with two discs as the colon.
  titleGlyph(1, 20, 80, frame, s);
  titleGlyph(2, 80, 80, frame, s);
  titleGlyph(2, 140, 80, frame, s);
  titleGlyph(2, 200, 80, frame, s);
  titleGlyph(3, 260, 80, frame, s);
  titleGlyph(4, 20, 154, frame, s);
  titleDisc(60, 164, glyphRamp2(), s);
  titleDisc(60, 184, glyphRamp2(), s);
  titleGlyph(5, 80, 154, frame, s);
  titleGlyph(6, 120, 154, frame, s);
  drawText(canvasPixels(), kCanvasWidth, 80 - s, 74, "KVT GAMES PRESENTS...");
  // With players' songs the level's name is the song shown, to be chosen.
  if (const char* song = songMenuLine()) drawTextHighlighted(canvasPixels(), kCanvasWidth, 80 - s, 102, song);
  else drawText(canvasPixels(), kCanvasWidth, 80 - s, 102, kBuiltInSongLine);
  drawText(canvasPixels(), kCanvasWidth, 73 - s, 279, "A:SCORES X:EXIT START:PLAY");
  drawText(canvasPixels(), kCanvasWidth, 274 - s, 212, "= GROOVY");
  drawText(canvasPixels(), kCanvasWidth, 274 - s, 242, "= BUMMER");
  // Samples of the two kinds of ball beside their legends.
  titleDisc(190, 159, whiteRamp(), s);
  titleDisc(190, 189, ringRamp(), s);
}

void drawTimeAndScore(int minutes, int seconds, int x) {
  char line[32];
  std::snprintf(line, sizeof line, "TIME %d:%02d", minutes, seconds);
  drawText(canvasPixels(), kCanvasWidth, x, 68, line);
  std::snprintf(line, sizeof line, "SCORE %d", static_cast<int>(loopState().score));
  drawText(canvasPixels(), kCanvasWidth, x, 278, line);
}

void drawPlay() {
  drawBalls();
  drawBarGlow();
  const int t = elapsedTicks(roundWatch);
  const int minutes = t / kTicksPerMinute;
  drawTimeAndScore(minutes, t / kTicksPerSecond - 60 * minutes, 264);
}

void barSlidingIn() {
  if (playerBar().centreXFp8 <= kBarSlideInLimitFp8) drawBarGlow();
}

}  // namespace

void drawBarGlow() {
  const BarBox box = barBox();
  const PlayerBar& bar = playerBar();
  // The box's maxima are excluded; rows and columns off the Canvas are skipped.
  const int top = std::max(box.top, -kCanvasMargin);
  const int bottom = std::min(box.bottom, kViewHeight + kCanvasMargin);
  const int left = std::max(box.left, -kCanvasMargin);
  const int right = std::min(box.right, kViewWidth + kCanvasMargin);
  const ColourRamp& ramp = barRamp();
  int32_t distances[kCanvasWidth];  // one row of the box at most
  if (right <= left) return;
  for (int y = top; y < bottom; ++y) {
    segmentDistancesAlongRow(left, right - left, y, bar.end1XFp8, bar.end1YFp8, bar.end2XFp8, bar.end2YFp8, distances);
    shadeSoftEdgeRow(canvasViewPixel(left, y), distances, right - left, kDiscRadiusFp8, ramp);
  }
}

void drawBalls() {
  uint16_t* canvas = canvasPixels();
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t hit = pass == 0 ? kBallHit : 0;
    BallSchedule& s = ballSchedule();
    for (const Ball* ball = firstActiveBall(s); ball; ball = nextActiveBall(s, *ball))
      if (ball->shown == 1 && (ball->flags & kBallHit) == hit)
        drawBall(canvas, ball->xFp8, ball->yFp8, ball->radiusFp8, ball->flags, ball->hitFrame);
  }
}

void composeFrame() {
  const LoopState& loop = loopState();
  const int s = loop.slideOffset;
  switch (loop.gameState) {
    case Title:
    case TitleToPlay:
    case TitleToScores:
      drawTitle(s, loop.logoFrame);
      if (loop.gameState == TitleToPlay) barSlidingIn();
      if (loop.gameState == TitleToScores) drawHighScores(canvasPixels(), kViewWidth - s);
      break;
    case Play:
      drawPlay();
      break;
    case Scores:
      drawHighScores(canvasPixels(), 0);
      break;
    case ScoresToPlay:
      drawHighScores(canvasPixels(), -s);
      barSlidingIn();
      break;
    case PlayToScores:
      if (playerBar().centreXFp8 >= kBarSlideOutLimitFp8) drawBarGlow();
      drawTimeAndScore(4, 5, 264 - s);  // the whole round, 4:05
      drawHighScores(canvasPixels(), kViewWidth - s);
      break;
    default:
      break;
  }
  presentCanvas();
}
