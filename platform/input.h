#pragma once
// Buttons, joystick and the vertical-sync input, read afresh from the GPIO
// registers on every call.
#include <cstdint>

// ButtonFlags: a set bit means the button is pressed.
using ButtonFlags = uint32_t;
constexpr ButtonFlags kButtonStart = 0x100;
constexpr ButtonFlags kButtonA = 0x1000;
constexpr ButtonFlags kButtonX = 0x4000;
constexpr ButtonFlags kButtonVolumeDown = 0x400000;
constexpr ButtonFlags kButtonVolumeUp = 0x800000;
// Every bit readButtons can set: port C bits 8-15, port D bits 6, 7, 11 (<< 16).
constexpr ButtonFlags kButtonMask = 0x08C0FF00;

// Joystick contacts: bit n of the inverted port M low byte.
enum JoystickContact : uint8_t {
  kContactUp = 1 << 0,
  kContactUpLeft = 1 << 1,
  kContactLeft = 1 << 2,
  kContactDownLeft = 1 << 3,
  kContactDown = 1 << 4,
  kContactDownRight = 1 << 5,
  kContactRight = 1 << 6,
  kContactUpRight = 1 << 7,
};

ButtonFlags readButtons();
// JoystickDirection: 0 centred, 1 up, then counter-clockwise in 22.5-degree
// steps up to 16 (halfway between up-right and up).
int readJoystickDirection();
// The direction code for a set of pressed contacts (the rule order of the stick).
int joystickDirectionFromContacts(uint8_t pressed);
// The vertical-sync input, 0 or 1.
int readVsyncBit();
// Busy-waits for the next change of the vertical-sync input, in busy loops of
// pollSpins iterations with a read after each.
void spinUntilVsyncEdge(int pollSpins);
