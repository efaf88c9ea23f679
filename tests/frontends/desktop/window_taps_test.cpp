// The window with SDL's offscreen video driver: a key pressed and let go
// within microseconds (as on-screen keyboards, remote desktops and quick pad
// taps send them) reaches one of the game's reads of the controls, and its
// release the next; a held key is seen until it is let go. A game pad's
// stick flicked out and back between two reads is seen too (on SDL's virtual
// game pad, where the loaded SDL has one).
#include <dlfcn.h>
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

SDL_Event keyEvent(Uint32 type, SDL_Keycode key) {
  SDL_Event event = {};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  return event;
}

void sendKey(Uint32 type, SDL_Keycode key) {
  SDL_Event event = keyEvent(type, key);
  sdl().PushEvent(&event);
}

// The window's thread answers events on its own time: wait (a bounded while)
// until it has seen what was sent.
template <typename Shown>
bool windowShowsWhen(Shown shown) {
  for (int i = 0; i < 2000; ++i) {
    if (shown()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool windowShows(uint32_t button, bool shown) {
  return windowShowsWhen([=] { return ((windowPressedButtons() & button) != 0) == shown; });
}

uint32_t takeButtons() {
  uint8_t contacts = 0;
  uint32_t buttons = 0;
  windowTakeControls(contacts, buttons);
  return buttons;
}

// What the test needs of SDL beyond the window's functions, from the SDL the
// window loaded (not linked here): its event queue, and its virtual joystick
// (missing from older SDLs).
struct MoreSdl {
  decltype(&SDL_PeepEvents) peepEvents = nullptr;
  decltype(&SDL_JoystickAttachVirtual) attach = nullptr;
  decltype(&SDL_JoystickDetachVirtual) detach = nullptr;
  decltype(&SDL_JoystickOpen) open = nullptr;
  decltype(&SDL_JoystickClose) close = nullptr;
  decltype(&SDL_JoystickSetVirtualAxis) setAxis = nullptr;
  decltype(&SDL_JoystickSetVirtualButton) setButton = nullptr;

  MoreSdl() {
    Dl_info loaded;
    if (!dladdr(reinterpret_cast<void*>(sdl().Init), &loaded) || !loaded.dli_fname) return;
    void* library = dlopen(loaded.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!library) return;
    find(library, "SDL_PeepEvents", peepEvents);
    find(library, "SDL_JoystickAttachVirtual", attach);
    find(library, "SDL_JoystickDetachVirtual", detach);
    find(library, "SDL_JoystickOpen", open);
    find(library, "SDL_JoystickClose", close);
    find(library, "SDL_JoystickSetVirtualAxis", setAxis);
    find(library, "SDL_JoystickSetVirtualButton", setButton);
    dlclose(library);  // still held by the window's loader
  }
  bool hasVirtualPads() const { return attach && detach && open && close && setAxis && setButton; }

 private:
  template <typename Function>
  static void find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
  }
};

// A key's press and release in the window's queue at once, as a remote
// desktop delivers them: the window's thread never takes one without the other.
void tapKey(const MoreSdl& more, SDL_Keycode key) {
  SDL_Event tap[] = {keyEvent(SDL_KEYDOWN, key), keyEvent(SDL_KEYUP, key)};
  ASSERT_NE(more.peepEvents, nullptr);
  ASSERT_EQ(more.peepEvents(tap, 2, SDL_ADDEVENT, 0, 0), 2);
}

// A flick of the stick is lost unless latched: SDL reports the push and the
// release in turn, and a read that comes after both sees the stick at rest.
void checkStickFlick(const MoreSdl& pad) {
  if (!pad.hasVirtualPads()) {
    std::printf("the loaded SDL has no virtual joystick: the stick's flick is not checked\n");
    return;
  }
  const int device = pad.attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0);
  SDL_Joystick* joystick = pad.open(device);
  ASSERT_NE(joystick, nullptr);
  // A press of A shows that the window has opened the pad.
  pad.setButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  ASSERT_TRUE(windowShows(kButtonA, true)) << "the window opens the virtual pad";
  pad.setButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
  // A press the window heard as an event stays latched until a read takes it.
  ASSERT_TRUE(windowShowsWhen([] { return (takeButtons() & kButtonA) == 0; }));

  pad.setAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32767);  // pushed left...
  EXPECT_TRUE(windowShowsWhen([] { return (windowPressedContacts() & kContactLeft) != 0; }));
  pad.setAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);  // ...and back before the game reads
  pad.setButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);  // reported with the release, or after it
  EXPECT_TRUE(windowShows(kButtonA, true));
  uint8_t contacts = 0;
  uint32_t buttons = 0;
  windowTakeControls(contacts, buttons);
  EXPECT_EQ(contacts, kContactLeft) << "the read after the flick sees the stick left";
  windowTakeControls(contacts, buttons);
  EXPECT_EQ(contacts, 0) << "and the one after sees it back";

  pad.setAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);  // held right: seen by every read
  EXPECT_TRUE(windowShowsWhen([] { return (windowPressedContacts() & kContactRight) != 0; }));
  for (int read = 0; read < 3; ++read) {
    windowTakeControls(contacts, buttons);
    EXPECT_EQ(contacts, kContactRight) << read;
  }
  pad.close(joystick);
  pad.detach(device);
}

TEST(WindowTaps, ATapOrFlickReachesOneReadAndAHeldControlEveryReadUntilLetGo) {
  const std::string config = makeTempDir(), state = makeTempDir(), data = makeTempDir();
  ASSERT_FALSE(config.empty() || state.empty() || data.empty());
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // SDL's own renderer: an OpenGL one would load the graphics stack through
  // EGL, whose allocations outlive it (the sanitizer build reports them).
  setenv("SDL_RENDER_DRIVER", "software", 1);
  // The offscreen window never has the keyboard's focus, without which SDL
  // drops a game pad's events.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  // Not the first start: the keys' panel, which takes the first key, stays down.
  ASSERT_EQ(mkdir((config + "/quibbo").c_str(), 0755), 0);
  std::ofstream(config + "/quibbo/quibbo.ini") << defaultSettingsText();

  WindowSettings settings;
  settings.dataDir = data;
  settings.pauseOnFocusLoss = false;
  std::string error;
  ASSERT_TRUE(windowOpen(settings, error)) << error;
  windowRun([] {
    const MoreSdl more;
    EXPECT_EQ(takeButtons() & kButtonStart, 0u);

    tapKey(more, SDLK_RETURN);  // START, let go at once
    EXPECT_TRUE(windowShows(kButtonStart, true)) << "the tap is kept for the game's next read";
    EXPECT_NE(takeButtons() & kButtonStart, 0u) << "the read after the tap sees START";
    EXPECT_EQ(takeButtons() & kButtonStart, 0u) << "and the one after sees it let go";

    sendKey(SDL_KEYDOWN, SDLK_EQUALS);  // volume up, held
    EXPECT_TRUE(windowShows(kButtonVolumeUp, true));
    for (int read = 0; read < 3; ++read) EXPECT_NE(takeButtons() & kButtonVolumeUp, 0u) << read;
    sendKey(SDL_KEYUP, SDLK_EQUALS);
    EXPECT_TRUE(windowShows(kButtonVolumeUp, false));
    EXPECT_EQ(takeButtons() & kButtonVolumeUp, 0u) << "let go after reads that saw it: nothing is kept";

    checkStickFlick(more);
    windowStop();
  });
}

}  // namespace
