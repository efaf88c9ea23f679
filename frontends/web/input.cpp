#include "frontends/web/input.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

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
constexpr int kMaxPads = 4;

bool held[KeyCount];
struct PadState {
  bool up, down, left, right;
  uint32_t buttons;
};
PadState pads;
// The on-screen controls of a touch screen (the page's bits, below).
uint32_t touch = 0;
constexpr uint32_t kTouchUp = 1, kTouchDown = 2, kTouchLeft = 4, kTouchRight = 8;
constexpr uint32_t kTouchStart = 16, kTouchA = 32, kTouchX = 64;
void (*changed)() = nullptr;

int keyFromCode(const char* code) {
  for (const auto& k : kKeys)
    if (std::strcmp(code, k.code) == 0) return k.key;
  return -1;
}

EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* event, void*) {
  int key = keyFromCode(event->code);
  if (key < 0) return EM_FALSE;
  bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
  // Alt+Enter is the page's fullscreen key, never START.
  if (key == Start && down && event->altKey) return EM_TRUE;
  held[key] = down;
  if (changed) changed();
  return EM_TRUE;  // the page must not scroll on the arrows
}

// Keys released while the page had no focus never send their key-up.
EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void*) {
  for (bool& h : held) h = false;
  if (changed) changed();
  return EM_FALSE;
}

bool padButton(const EmscriptenGamepadEvent& pad, int index) {
  return index < pad.numButtons && pad.digitalButton[index];
}

}  // namespace

// The page's on-screen stick and buttons, held now (kTouch* bits).
extern "C" EMSCRIPTEN_KEEPALIVE void page_touch(uint32_t bits) {
  touch = bits;
  if (changed) changed();
}

void inputStart(void (*onChange)()) {
  changed = onChange;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onBlur);
}

void inputSamplePads() {
  pads = {};
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
  int count = emscripten_get_num_gamepads();
  for (int i = 0; i < count && i < kMaxPads; ++i) {
    EmscriptenGamepadEvent pad;
    if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected)
      continue;
    double sx = pad.numAxes > 0 ? pad.axis[0] : 0, sy = pad.numAxes > 1 ? pad.axis[1] : 0;
    pads.up = pads.up || padButton(pad, kPadUp) || sy < -kStickDeadZone;
    pads.down = pads.down || padButton(pad, kPadDown) || sy > kStickDeadZone;
    pads.left = pads.left || padButton(pad, kPadLeft) || sx < -kStickDeadZone;
    pads.right = pads.right || padButton(pad, kPadRight) || sx > kStickDeadZone;
    if (padButton(pad, kPadSouth)) pads.buttons |= kButtonA;
    if (padButton(pad, kPadWest)) pads.buttons |= kButtonX;
    if (padButton(pad, kPadStart)) pads.buttons |= kButtonStart;
    if (padButton(pad, kPadLeftShoulder)) pads.buttons |= kButtonVolumeDown;
    if (padButton(pad, kPadRightShoulder)) pads.buttons |= kButtonVolumeUp;
  }
}

uint8_t inputPressedContacts() {
  return contactsFromDirections(held[Up] || pads.up || (touch & kTouchUp),
                                held[Down] || pads.down || (touch & kTouchDown),
                                held[Left] || pads.left || (touch & kTouchLeft),
                                held[Right] || pads.right || (touch & kTouchRight));
}

uint32_t inputPressedButtons() {
  uint32_t buttons = pads.buttons;
  if (held[Start] || (touch & kTouchStart)) buttons |= kButtonStart;
  if (held[A] || (touch & kTouchA)) buttons |= kButtonA;
  if (held[X] || (touch & kTouchX)) buttons |= kButtonX;
  if (held[VolumeUp]) buttons |= kButtonVolumeUp;
  if (held[VolumeDown]) buttons |= kButtonVolumeDown;
  return buttons;
}
