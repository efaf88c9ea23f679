/*
 * Turns one pad snapshot into the console's joystick contacts and button flags, and holds the
 * tables that describe the same inputs to the front end. The conversion keeps no state, so its
 * result depends on the snapshot alone. A changed mapping has to be made in the conversion and in
 * both tables, as nothing ties them together.
 */
#include "frontends/libretro/pad_map.h"

#include "platform/input.h"
#include "console/session/stick.h"

namespace {

// The stick counts as pushed past half way, as the console's contacts close
// only well off centre.
constexpr int kStickThreshold = 16384;

// The id is a bit number, not a mask, and must stay below 32: id 3 tests joypad & 8.
bool pressed(const PadState& pad, unsigned id) { return (pad.joypad >> id & 1u) != 0; }

}  // namespace

const retro_input_descriptor kPadDescriptors[] = {
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "A (score table, save initials)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "X (hold to quit)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Volume down"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Volume up"},
    {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Stick X"},
    {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Stick Y"},
    {0, 0, 0, 0, nullptr},
};

const unsigned kPadButtonsRead[] = {
    RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
    RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_A,
    RETRO_DEVICE_ID_JOYPAD_X, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R,
};
// Counted here because the header declares the array without a size, so sizeof cannot work on it
// elsewhere.
const unsigned kPadButtonsReadCount = sizeof kPadButtonsRead / sizeof kPadButtonsRead[0];

ConsoleControls consoleControlsFromPad(const PadState& pad) {
  // D-pad and stick are ORed, and the threshold itself counts: stickY -16384 is up, -16383 is not.
  bool up = pressed(pad, RETRO_DEVICE_ID_JOYPAD_UP) || pad.stickY <= -kStickThreshold;
  bool down = pressed(pad, RETRO_DEVICE_ID_JOYPAD_DOWN) || pad.stickY >= kStickThreshold;
  bool left = pressed(pad, RETRO_DEVICE_ID_JOYPAD_LEFT) || pad.stickX <= -kStickThreshold;
  bool right = pressed(pad, RETRO_DEVICE_ID_JOYPAD_RIGHT) || pad.stickX >= kStickThreshold;
  uint32_t buttons = 0;
  if (pressed(pad, RETRO_DEVICE_ID_JOYPAD_START)) buttons |= kButtonStart;
  if (pressed(pad, RETRO_DEVICE_ID_JOYPAD_A)) buttons |= kButtonA;
  if (pressed(pad, RETRO_DEVICE_ID_JOYPAD_X)) buttons |= kButtonX;
  if (pressed(pad, RETRO_DEVICE_ID_JOYPAD_L)) buttons |= kButtonVolumeDown;
  if (pressed(pad, RETRO_DEVICE_ID_JOYPAD_R)) buttons |= kButtonVolumeUp;
  // Opposite directions can both be set here, as with d-pad left and stick right; they are passed
  // on unresolved.
  return {contactsFromDirections(up, down, left, right), buttons};
}
