// The background's fade clock under the real frame loop, driven frame by
// frame on the simulated console. One scenario per program: the game's
// start-up runs once per process.
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "game/main_loop.h"
#include "imagery/background.h"
#include "console/machine/console.h"
#include "platform/input.h"

TEST(BackgroundFade, FromTitleTheFirstTimedChangeComesInPlayFrame149) {
  ConsoleConfig config;
  config.timerStart = 0x9876;
  consolePowerOn(config);
  ASSERT_TRUE(gameStartup());
  const BackgroundStyle& style = backgroundStyle();
  for (int frame = 0; frame < 10; ++frame) runFrame();
  EXPECT_EQ(style.fadeCounter, 0) << "the clock stands still on the title screen";

  consoleSetInput(0, kButtonStart);
  runFrame();
  consoleSetInput(0, 0);
  ASSERT_EQ(loopState().gameState, TitleToPlay);
  EXPECT_EQ(style.fadeEnd, 1024) << "START changes the ramp without moving the clock";
  while (loopState().gameState == TitleToPlay) runFrame();
  EXPECT_EQ(style.fadeCounter, 428) << "107 slide frames";

  ASSERT_EQ(loopState().gameState, Play);
  int playFrames = 0;
  while (style.fadeEnd == 1024 && playFrames < 300) {
    runFrame();
    ++playFrames;
    ASSERT_EQ(loopState().gameState, Play);
  }
  EXPECT_EQ(playFrames, 149);
  EXPECT_EQ(backgroundFadeProgress(), 0);
}
