// Keys and controller buttons as the console's controls and the window's own.
#include "frontends/desktop/key_map.h"

#include <gtest/gtest.h>

#include "frontends/desktop/sdl_library.h"
#include "platform/input.h"

namespace {

// Feeds a KeyMap key presses, releases and controller values and compares the control sets that
// come back. A set holds one bit per control, so expected values are ORs of controlBit results.
// For keys there are two answers to check: what keyDown returns for this press, and what
// heldByKeys reports until the release. The last test takes such sets on to consoleInputsFor,
// which turns them into the console's contacts and buttons.
constexpr ControlSet kStart = controlBit(Control::Start);
constexpr ControlSet kA = controlBit(Control::A);
constexpr ControlSet kFullscreen = controlBit(Control::Fullscreen);

TEST(KeyMap, TheDefaultKeysWithAndWithoutModifiers) {
  struct Case {
    SDL_Keycode key;
    uint16_t modifiers;
    ControlSet pressed;
    ControlSet held;  // held controls afterwards
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, kStart, kStart},
      {SDLK_RETURN, KMOD_LALT, kFullscreen, 0},  // the chord asking for Alt takes the key alone
      {SDLK_RETURN, KMOD_RALT | KMOD_LSHIFT, kFullscreen, 0},
      {SDLK_RETURN, KMOD_LCTRL, kStart, kStart},  // a modifier nobody asked for is no obstacle
      {SDLK_z, KMOD_SHIFT | KMOD_CAPS, kA, kA},
      {SDLK_LCTRL, KMOD_LCTRL, kA, kA},
      {SDLK_KP_PLUS, KMOD_NUM, controlBit(Control::VolumeUp), controlBit(Control::VolumeUp)},
      {SDLK_F1, KMOD_NONE, controlBit(Control::Help), 0},
      {SDLK_F5, KMOD_NONE, controlBit(Control::QuickSave), 0},  // acted on once, at the press
      {SDLK_F9, KMOD_NONE, controlBit(Control::QuickLoad), 0},
      {SDLK_BACKSPACE, KMOD_NONE, controlBit(Control::Rewind), controlBit(Control::Rewind)},  // while held
      {SDLK_q, KMOD_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    KeyMap map(defaultSettings());
    // The two answers differ for controls that act once: F5 returns the QuickSave bit but leaves
    // the held set at 0.
    EXPECT_EQ(map.keyDown(c.key, c.modifiers), c.pressed) << sdl().GetKeyName(c.key) << " mod " << c.modifiers;
    EXPECT_EQ(map.heldByKeys(), c.held) << sdl().GetKeyName(c.key);
    // The release carries no modifiers, so it is matched by key code alone.
    map.keyUp(c.key);
    EXPECT_EQ(map.heldByKeys(), 0u) << sdl().GetKeyName(c.key);
  }
}

TEST(KeyMap, AControlStaysHeldWhileAnyOfItsKeysIs) {
  KeyMap map(defaultSettings());
  map.keyDown(SDLK_z, KMOD_NONE);
  map.keyDown(SDLK_LCTRL, KMOD_LCTRL);
  map.keyDown(SDLK_UP, KMOD_LCTRL);
  // Held keys are remembered, not counted: counting would make three presses of A here against two
  // releases, and A would stick.
  map.keyDown(SDLK_z, KMOD_NONE);  // a repeat changes nothing
  map.keyUp(SDLK_z);
  EXPECT_EQ(map.heldByKeys(), kA | controlBit(Control::Up));
  map.keyUp(SDLK_LCTRL);
  EXPECT_EQ(map.heldByKeys(), controlBit(Control::Up));
  map.keyDown(SDLK_RETURN, KMOD_NONE);
  map.releaseKeys();
  EXPECT_EQ(map.heldByKeys(), 0u);
  // Return was already dropped by releaseKeys, so its late release must find nothing to undo.
  map.keyUp(SDLK_RETURN);  // the release that comes after focus returns
  EXPECT_EQ(map.heldByKeys(), 0u);
}

TEST(KeyMap, ControllerButtonsAndTheStick) {
  Settings settings = defaultSettings();
  // Assigning replaces A's default list, while push_back below adds to Start's: B then gives both
  // controls and the controller's A gives none.
  settings.padButtons[int(Control::A)] = {SDL_CONTROLLER_BUTTON_B};
  settings.padButtons[int(Control::Start)].push_back(SDL_CONTROLLER_BUTTON_B);
  KeyMap map(settings);
  EXPECT_EQ(map.padButtonControls(SDL_CONTROLLER_BUTTON_B), kA | kStart);
  EXPECT_EQ(map.padButtonControls(SDL_CONTROLLER_BUTTON_A), 0u);
  EXPECT_EQ(map.padButtonControls(SDL_CONTROLLER_BUTTON_BACK), controlBit(Control::Pause));
  EXPECT_EQ(map.padButtonControls(-1), 0u);
  // The default dead zone is 12000 and its edge still counts as inside; -12001 is the first value
  // that steers up.
  EXPECT_EQ(map.stickControls(0, -12000), 0u) << "inside the dead zone";
  EXPECT_EQ(map.stickControls(-20000, -12001), controlBit(Control::Up) | controlBit(Control::Left));
  EXPECT_EQ(map.stickControls(32767, 32767), controlBit(Control::Down) | controlBit(Control::Right));
  settings.padLeftStick = false;
  EXPECT_EQ(KeyMap(settings).stickControls(32767, 0), 0u);
}

TEST(KeyMap, HeldControlsAsTheConsolesInputs) {
  struct Case {
    ControlSet held;
    uint8_t contacts;
    uint32_t buttons;
  };
  const Case cases[] = {
      {0, 0, 0},
      {controlBit(Control::Up) | controlBit(Control::Left), kContactUpLeft, 0},
      {controlBit(Control::Up) | controlBit(Control::Down) | controlBit(Control::Right), kContactRight, 0},
      {kStart | kA | controlBit(Control::X), 0, kButtonStart | kButtonA | kButtonX},
      {controlBit(Control::VolumeUp) | controlBit(Control::VolumeDown) | kFullscreen | controlBit(Control::Help), 0,
       kButtonVolumeUp | kButtonVolumeDown},
  };
  for (const Case& c : cases) {
    // Starting from all ones shows that both outputs are overwritten, not merely added to.
    uint8_t contacts = 0xFF;
    uint32_t buttons = 0xFFFFFFFF;
    consoleInputsFor(c.held, contacts, buttons);
    EXPECT_EQ(contacts, c.contacts) << std::hex << c.held;
    EXPECT_EQ(buttons, c.buttons) << std::hex << c.held;
  }
}

}  // namespace
