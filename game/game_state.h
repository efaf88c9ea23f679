#pragma once
// The frame loop's own variables: the game state machine, the slide and the
// round's score (read by the composition, the balls and the score table).
#include <cstdint>

#include "platform/fixed_point.h"

enum GameState : int32_t {
  Title = 1,
  TitleToPlay = 2,
  Play = 3,
  Scores = 4,
  TitleToScores = 5,
  ScoresToPlay = 6,
  PlayToScores = 7,
};

struct LoopState {
  int32_t gameState;        // GameState
  int32_t slideOffset;      // pixels a transition has slid so far, +3 a frame
  int32_t score;            // the round's score, never below 0
  int32_t exitHeld;         // X was pressed in the previous frame
  int32_t quitRequested;    // the X hold passed 10,000 ticks this frame
  int32_t logoFrame;        // title-logo animation frame 0..15
  int32_t logoFrameStep;    // +1 or -1
  int32_t replayRampChange; // the first Scores -> ScoresToPlay changes the ramp
};

LoopState& loopState();

// Round and slide timing.
constexpr int kRoundTicks = 2458000;   // the length of the built-in music, 4:05.8
constexpr int kFrameTicks = 300;       // minimum frame duration
constexpr int kQuitHoldTicks = 10000;  // X held longer than this quits
constexpr int kSlideStep = 3;          // slideOffset pixels per frame
constexpr int kSlideEnd = 320;
constexpr int kMusicCueSlide = 270;    // slideOffset at which the music starts
constexpr int32_t kBarSlideStepFp8 = fp8(3);     // a frame during slides
constexpr int32_t kBarSlideInXFp8 = fp8(370);    // just right of the view
constexpr int32_t kBarSlideInYFp8 = fp8(120);    // vertically centred
