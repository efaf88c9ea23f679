// A settings file with remapped keys drives the game: key events go through
// the window's key map into the simulated console's inputs, frame by frame.
// One scenario per program: the game's start-up runs once per process.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "game/game_state.h"
#include "game/main_loop.h"
#include "game/player_bar.h"
#include "frontends/desktop/key_map.h"
#include "frontends/desktop/settings.h"
#include "console/machine/console.h"

namespace {

// Plays from the title to a round with keys from a settings file. Before each frame the controls
// held in the KeyMap become contacts and buttons, which consoleSetInput hands to the console for
// runFrame to use. The test loads the file, powers the console on and enters the scratch directory
// before gameStartup, then follows loopState from screen to screen.
void runFrames(const KeyMap& map, int frames) {
  for (int i = 0; i < frames; ++i) {
    uint8_t contacts = 0;
    uint32_t buttons = 0;
    consoleInputsFor(map.heldByKeys(), contacts, buttons);
    consoleSetInput(contacts, buttons);
    runFrame();
  }
}

// The second frame runs with the key up, so that the next tap reaches the game as a new press.
void tap(KeyMap& map, SDL_Keycode key) {
  map.keyDown(key, KMOD_NONE);
  runFrames(map, 1);
  map.keyUp(key);
  runFrames(map, 1);
}

TEST(RemappedKeys, PlayTheTitleTheScoreTableAndARound) {
  char dir[] = "/tmp/quibbo-keys-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/quibbo.ini";
  std::ofstream(path) << "[keys]\nstart = S\na = Space\nup = W, Up\n";
  Settings settings = defaultSettings();
  std::vector<std::string> warnings;
  ASSERT_TRUE(loadSettings(path, settings, warnings));
  // The message is built only when the check fails, so front() is not called on an empty list.
  ASSERT_TRUE(warnings.empty()) << warnings.front();
  KeyMap map(settings);

  ConsoleConfig config;
  config.timerStart = 0x1234;
  consolePowerOn(config);
  ASSERT_TRUE(chdir(dir) == 0);  // the score file is read from here
  ASSERT_TRUE(gameStartup());
  runFrames(map, 5);

  // The old keys are tried first, while the title shows: an entry in the file must replace the
  // default list, not extend it.
  tap(map, SDLK_RETURN);
  tap(map, SDLK_z);
  EXPECT_EQ(loopState().gameState, Title) << "the default START and A keys are no longer bound";

  tap(map, SDLK_SPACE);
  EXPECT_EQ(loopState().gameState, TitleToScores) << "Space is A";
  while (loopState().gameState == TitleToScores) runFrames(map, 1);
  ASSERT_EQ(loopState().gameState, Scores);

  tap(map, SDLK_s);
  EXPECT_EQ(loopState().gameState, ScoresToPlay) << "S is START";
  while (loopState().gameState == ScoresToPlay) runFrames(map, 1);
  ASSERT_EQ(loopState().gameState, Play);

  runFrames(map, 5);
  const int32_t startY = playerBar().centreYFp8;
  map.keyDown(SDLK_w, KMOD_NONE);
  runFrames(map, 30);
  // Read while W is still down; ten frames after the release the position must be exactly this,
  // with no drift.
  const int32_t afterW = playerBar().centreYFp8;
  EXPECT_LT(afterW, startY) << "W steers up";
  map.keyUp(SDLK_w);
  runFrames(map, 10);
  EXPECT_EQ(playerBar().centreYFp8, afterW) << "released, the bar stays";
}

}  // namespace
