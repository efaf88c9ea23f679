// The window with SDL's offscreen video driver: a key pressed and let go
// within microseconds (as on-screen keyboards, remote desktops and quick pad
// taps send them) reaches one of the game's reads of the controls, and its
// release the next; a held key is seen until it is let go.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "frontends/desktop/sdl_library.h"
#include "frontends/desktop/settings.h"
#include "frontends/desktop/window.h"
#include "platform/input.h"

namespace {

std::string makeTempDir() {
  char dir[] = "/tmp/quibbo-taps-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

void sendKey(Uint32 type, SDL_Keycode key) {
  SDL_Event event = {};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  sdl().PushEvent(&event);
}

// The window's thread answers events on its own time: wait (a bounded while)
// until it has seen what was sent.
bool windowShows(uint32_t button, bool shown) {
  for (int i = 0; i < 2000; ++i) {
    if (((windowPressedButtons() & button) != 0) == shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

uint32_t takeButtons() {
  uint8_t contacts = 0;
  uint32_t buttons = 0;
  windowTakeControls(contacts, buttons);
  return buttons;
}

TEST(WindowTaps, ATapReachesOneReadAndAHeldKeyEveryReadUntilLetGo) {
  const std::string config = makeTempDir(), state = makeTempDir(), data = makeTempDir();
  ASSERT_FALSE(config.empty() || state.empty() || data.empty());
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // SDL's own renderer: an OpenGL one would load the graphics stack through
  // EGL, whose allocations outlive it (the sanitizer build reports them).
  setenv("SDL_RENDER_DRIVER", "software", 1);
  // Not the first start: the keys' panel, which takes the first key, stays down.
  ASSERT_EQ(mkdir((config + "/quibbo").c_str(), 0755), 0);
  std::ofstream(config + "/quibbo/quibbo.ini") << defaultSettingsText();

  WindowSettings settings;
  settings.dataDir = data;
  settings.pauseOnFocusLoss = false;
  std::string error;
  ASSERT_TRUE(windowOpen(settings, error)) << error;
  windowRun([] {
    EXPECT_EQ(takeButtons() & kButtonStart, 0u);

    sendKey(SDL_KEYDOWN, SDLK_RETURN);  // START, let go at once
    sendKey(SDL_KEYUP, SDLK_RETURN);
    EXPECT_TRUE(windowShows(kButtonStart, true)) << "the tap is kept for the game's next read";
    EXPECT_NE(takeButtons() & kButtonStart, 0u) << "the read after the tap sees START";
    EXPECT_EQ(takeButtons() & kButtonStart, 0u) << "and the one after sees it let go";

    sendKey(SDL_KEYDOWN, SDLK_EQUALS);  // volume up, held
    EXPECT_TRUE(windowShows(kButtonVolumeUp, true));
    for (int read = 0; read < 3; ++read) EXPECT_NE(takeButtons() & kButtonVolumeUp, 0u) << read;
    sendKey(SDL_KEYUP, SDLK_EQUALS);
    EXPECT_TRUE(windowShows(kButtonVolumeUp, false));
    EXPECT_EQ(takeButtons() & kButtonVolumeUp, 0u) << "let go after reads that saw it: nothing is kept";
    windowStop();
  });
}

}  // namespace
