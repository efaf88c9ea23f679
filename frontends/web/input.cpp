#include "frontends/web/input.h"

#include <emscripten/emscripten.h>

#include <cstring>

#include "console/session/control_taps.h"
#include "console/session/stick.h"
#include "platform/input.h"

namespace {

enum Key { Up, Down, Left, Right, Start, A, X, VolumeUp, VolumeDown, KeyCount };

struct KeyName {
  const char* code;  // KeyboardEvent.code: the key's place, whatever the layout
  Key key;
};
constexpr KeyName kKeys[] = {
    {"ArrowUp", Up},          {"ArrowDown", Down},           {"ArrowLeft", Left},
    {"ArrowRight", Right},    {"Enter", Start},              {"NumpadEnter", Start},
    {"KeyZ", A},              {"ControlLeft", A},            {"KeyX", X},
    {"Escape", X},            {"NumpadAdd", VolumeUp},       {"Equal", VolumeUp},
    {"NumpadSubtract", VolumeDown}, {"Minus", VolumeDown},
};

// Standard-mapping game pad: button and axis numbers, and the stick's dead zone
// (the same share of full travel as on the PC: 12000 of 32767).
constexpr int kPadSouth = 0, kPadWest = 2, kPadLeftShoulder = 4, kPadRightShoulder = 5;
constexpr int kPadStart = 9, kPadUp = 12, kPadDown = 13, kPadLeft = 14, kPadRight = 15;
constexpr double kStickDeadZone = 12000.0 / 32767.0;

bool held[KeyCount];
struct PadState {
  bool up, down, left, right;
  uint32_t buttons;
};
PadState pads;
PadState padsRead;  // being filled in by the page
// The on-screen controls of a touch screen (the page's bits, below).
uint32_t touch = 0;
constexpr uint32_t kTouchUp = 1, kTouchDown = 2, kTouchLeft = 4, kTouchRight = 8;
constexpr uint32_t kTouchStart = 16, kTouchA = 32, kTouchX = 64;
constexpr uint32_t kTouchVolumeUp = 128, kTouchVolumeDown = 256;
void (*changed)() = nullptr;
// What is held and what was pressed since the game's last read: the page
// sends a quick tap's press and release together, and both are taken before
// the game runs again.
ControlTaps taps;

int keyFromCode(const char* code) {
  for (const auto& k : kKeys)
    if (std::strcmp(code, k.code) == 0) return k.key;
  return -1;
}

bool padButton(uint32_t pressed, int index) { return (pressed >> index) & 1; }

ConsoleControls heldNow() {
  ConsoleControls now;
  now.contacts = contactsFromDirections(held[Up] || pads.up || (touch & kTouchUp),
                                        held[Down] || pads.down || (touch & kTouchDown),
                                        held[Left] || pads.left || (touch & kTouchLeft),
                                        held[Right] || pads.right || (touch & kTouchRight));
  now.buttons = pads.buttons;
  if (held[Start] || (touch & kTouchStart)) now.buttons |= kButtonStart;
  if (held[A] || (touch & kTouchA)) now.buttons |= kButtonA;
  if (held[X] || (touch & kTouchX)) now.buttons |= kButtonX;
  if (held[VolumeUp] || (touch & kTouchVolumeUp)) now.buttons |= kButtonVolumeUp;
  if (held[VolumeDown] || (touch & kTouchVolumeDown)) now.buttons |= kButtonVolumeDown;
  return now;
}

// After each change: what it newly pressed is latched, then what is held now.
void controlsChanged(ConsoleControls before) {
  const ConsoleControls after = heldNow();
  const ConsoleControls newlyPressed{static_cast<uint8_t>(after.contacts & ~before.contacts),
                                     after.buttons & ~before.buttons};
  if (newlyPressed.contacts || newlyPressed.buttons) taps.pressed(newlyPressed);
  taps.setHeld(after);
  if (changed) changed();
}

}  // namespace

// A key went down or up on the page (its KeyboardEvent.code).
extern "C" EMSCRIPTEN_KEEPALIVE void page_key(const char* code, int down, int alt) {
  int key = keyFromCode(code);
  if (key < 0) return;
  // Alt+Enter is the page's fullscreen key, never START.
  if (key == Start && down && alt) return;
  const ConsoleControls before = heldNow();
  held[key] = down != 0;
  controlsChanged(before);
}

// Keys released while the page had no focus never send their key-up.
extern "C" EMSCRIPTEN_KEEPALIVE void page_release_keys() {
  const ConsoleControls before = heldNow();
  for (bool& h : held) h = false;
  controlsChanged(before);
}

// The page's on-screen stick and buttons, held now (kTouch* bits).
extern "C" EMSCRIPTEN_KEEPALIVE void page_touch(uint32_t bits) {
  const ConsoleControls before = heldNow();
  touch = bits;
  controlsChanged(before);
}

// The game pads as the page read them: page_pads_clear, then page_pad for
// each connected standard-mapping pad (its left stick, and one bit per
// button held), then page_pads_done.
extern "C" EMSCRIPTEN_KEEPALIVE void page_pads_clear() { padsRead = {}; }
extern "C" EMSCRIPTEN_KEEPALIVE void page_pad(double sx, double sy, uint32_t pressed) {
  padsRead.up = padsRead.up || padButton(pressed, kPadUp) || sy < -kStickDeadZone;
  padsRead.down = padsRead.down || padButton(pressed, kPadDown) || sy > kStickDeadZone;
  padsRead.left = padsRead.left || padButton(pressed, kPadLeft) || sx < -kStickDeadZone;
  padsRead.right = padsRead.right || padButton(pressed, kPadRight) || sx > kStickDeadZone;
  if (padButton(pressed, kPadSouth)) padsRead.buttons |= kButtonA;
  if (padButton(pressed, kPadWest)) padsRead.buttons |= kButtonX;
  if (padButton(pressed, kPadStart)) padsRead.buttons |= kButtonStart;
  if (padButton(pressed, kPadLeftShoulder)) padsRead.buttons |= kButtonVolumeDown;
  if (padButton(pressed, kPadRightShoulder)) padsRead.buttons |= kButtonVolumeUp;
}
extern "C" EMSCRIPTEN_KEEPALIVE void page_pads_done() {
  const ConsoleControls before = heldNow();
  pads = padsRead;
  controlsChanged(before);
}

void inputStart(void (*onChange)()) { changed = onChange; }

uint8_t inputPressedContacts() { return taps.peek().contacts; }
uint32_t inputPressedButtons() { return taps.peek().buttons; }

void inputTakeControls(uint8_t& contacts, uint32_t& buttons) {
  const ConsoleControls now = taps.take();
  contacts = now.contacts;
  buttons = now.buttons;
}
