#pragma once
// The front end's standard pad as the console's controls: the d-pad and the
// left stick move the eight-contact joystick, START is START, A and X are the
// game's A and X (X held quits), the shoulders turn the volume down and up.
// RetroArch's own remapping works on top, through the descriptors.
#include <cstdint>

#include "libretro.h"

struct ConsoleControls {
  uint8_t contacts;  // pressed joystick contacts
  uint32_t buttons;  // pressed ButtonFlags
};

// The pad's state: pressed buttons (bit RETRO_DEVICE_ID_JOYPAD_*) and the
// left stick (-32768..32767, y grows downwards).
struct PadState {
  uint32_t joypad;
  int16_t stickX, stickY;
};

ConsoleControls consoleControlsFromPad(const PadState& pad);

// For RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, ended by an all-zero entry.
extern const retro_input_descriptor kPadDescriptors[];

// The joypad buttons read by consoleControlsFromPad.
extern const unsigned kPadButtonsRead[];
extern const unsigned kPadButtonsReadCount;
