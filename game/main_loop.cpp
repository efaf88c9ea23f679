#include "game/main_loop.h"

#include <sys/resource.h>

#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "game/high_scores.h"
#include "game/player_bar.h"
#include "game/round_song.h"
#include "game/song_menu.h"
#include "imagery/background.h"
#include "imagery/noise.h"
#include "imagery/ramp_presets.h"
#include "imagery/random.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/os.h"
#include "sound/audio_output.h"
#include "sound/coproc_link.h"
#include "sprites/compose.h"
#include "sprites/distance.h"
#include "sprites/font.h"
#include "sprites/sprites.h"

namespace {

LoopState loop = {Title, 0, 0, 0, 0, 8, 1, 1};

constexpr int kPollSpins = 100;     // spinWait iterations between polls while pacing
constexpr int kGamePriority = -19;  // nice value for the game process
const char* const kMenuDirectory = "/usr/gp2x";
const char* const kMenuProgram = "/usr/gp2x/gp2xmenu";

void logoStep() {
  if (loop.logoFrameStep > 0) {
    if (++loop.logoFrame == 15) loop.logoFrameStep = -1;
  } else {
    if (--loop.logoFrame == 0) loop.logoFrameStep = 1;
  }
}

void placeBarForSlideIn() {
  playerBar().centreXFp8 = kBarSlideInXFp8;
  playerBar().centreYFp8 = kBarSlideInYFp8;
}

void startRound() {
  loop.score = 0;
  startStopwatch(roundWatch);
  clearLastRoundSample();
}

void render() {
  scrollBackground();
  composeFrame();
}

// The slide shared by TitleToPlay and ScoresToPlay; true when it has ended.
bool slideIntoPlay() {
  loop.slideOffset += kSlideStep;
  playerBar().centreXFp8 -= kBarSlideStepFp8;
  if (loop.slideOffset == kMusicCueSlide) soundPlay();
  if (loop.slideOffset >= kSlideEnd) {
    loop.gameState = Play;
    return true;
  }
  return false;
}

// X must be held for more than a second to quit; releasing it starts over.
void testExitHold(ButtonFlags flags) {
  if (flags & kButtonX) {
    if (!loop.exitHeld) {
      startStopwatch(exitWatch);
      loop.exitHeld = 1;
      loop.quitRequested = 0;
    } else {
      loop.quitRequested = elapsedTicks(exitWatch) > kQuitHoldTicks ? 1 : 0;
    }
  } else {
    loop.exitHeld = 0;
    loop.quitRequested = 0;
  }
}

// Busy-waits until the frame has lasted 300 ticks, then for the next edge of
// the vertical-sync input.
void paceFrame() {
  spinUntilElapsed(frameWatch, kFrameTicks, kPollSpins);
  spinUntilVsyncEdge(kPollSpins);
}

}  // namespace

LoopState& loopState() { return loop; }

void stepGameState(ButtonFlags flags) {
  switch (loop.gameState) {
    case Title:
      // With songs in the folder the stick chooses one; a song that fails to
      // load is dropped and the title stays.
      if (songMenuFiles() > 0) songMenuStep(readJoystickDirection());
      if (songMenuWaitsForRelease(flags)) flags &= ~(kButtonStart | kButtonA);
      // The press that takes a song still to be read acts the frame after it,
      // once the line has said LOADING.
      if (const ButtonFlags kept = songMenuKeptPress()) flags = (flags & ~(kButtonStart | kButtonA)) | kept;
      if ((flags & kButtonStart) && takeShownSong(kButtonStart)) {
        loop.gameState = TitleToPlay;
        changeRamp();
        placeBarForSlideIn();
        loop.slideOffset = 0;
      } else if ((flags & kButtonA) && !(songMenuKeptPress() & kButtonStart) && takeShownSong(kButtonA)) {
        loop.slideOffset = 0;
        loop.gameState = TitleToScores;
      } else {
        logoStep();
        render();
      }
      break;
    case TitleToPlay:
      if (slideIntoPlay()) startRound();  // the schedule built at start-up serves
      logoStep();
      advanceBackgroundFade();
      render();
      break;
    case Play:
      if (elapsedTicks(roundWatch) > roundSong().roundTicks) {
        insertHighScore();
        loop.slideOffset = 0;
        loop.gameState = PlayToScores;
      }
      advanceBackgroundFade();
      render();
      break;
    case Scores:
      if (highScoreEditing() && (flags & kButtonA)) saveHighScores();
      if (highScoreEditing()) editInitials(readJoystickDirection());
      if (flags & kButtonStart) {
        loop.gameState = ScoresToPlay;
        if (loop.replayRampChange) changeRamp();
        placeBarForSlideIn();
        loop.replayRampChange = 0;
        loop.slideOffset = 0;
      } else {
        render();
      }
      break;
    case TitleToScores:
      loop.slideOffset += kSlideStep;
      if (loop.slideOffset >= kSlideEnd) {
        loop.gameState = Scores;
        loop.slideOffset = 0;
      }
      logoStep();
      render();
      break;
    case ScoresToPlay:
      if (slideIntoPlay()) {
        buildBallSchedule();
        startRound();
      }
      advanceBackgroundFade();
      render();
      break;
    case PlayToScores:
      loop.slideOffset += kSlideStep;
      if (loop.slideOffset >= kSlideEnd) {
        loop.gameState = Scores;
        loop.slideOffset = 0;
      }
      playerBar().centreXFp8 -= kBarSlideStepFp8;
      render();
      break;
    default:
      break;
  }
}

bool gameStartup() {
  setInitialBackgroundStyle();
  loop.score = 0;
  if (!openDisplay()) return false;
  for (int i = 0; i < 2; ++i) {
    drawText(backBuffer(), kFrameWidth, 110, 110, "LOADING...");
    flipPages();
  }
  initBackgroundRamps();
  seedRandomFromTimer(readTimerCount());
  buildSqrtTable();
  initSpriteRamps();
  buildGlyphSprites();
  buildBallSchedule();
  initNoise();
  buildBallSprites();
  startStopwatch(stepWatch);
  renderWholeBackground();
  composeFrame();
  loadHighScores();
  scanSongFolder();
  os::setpriority(PRIO_PROCESS, 0, kGamePriority);
  soundInit();
  soundUploadMusicStream(roundSong().stream, roundSong().streamBytes);
  return true;
}

bool runFrame() {
  startStopwatch(frameWatch);
  ButtonFlags flags = readButtons();
  if (flags & kButtonVolumeUp) {
    soundVolumeUp();
  } else if (flags & kButtonVolumeDown) {
    soundVolumeDown();
  }
  updateBar();
  testExitHold(flags);
  stepGameState(flags);
  soundPump();
  paceFrame();
  flipPages();
  return loop.quitRequested == 1;
}

void gameShutdown() {
  freeNoise();
  soundShutdown();
  closeDisplay();
}

int gameMain() {
  if (gameStartup()) {
    while (!runFrame()) {
    }
    gameShutdown();
  }
  os::chdir(kMenuDirectory);
  os::execMenu(kMenuProgram);
  return 0;
}
