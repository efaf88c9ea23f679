#pragma once
// An input script's controls as the RetroPad buttons the core maps to them,
// for the front ends that drive the core from a script.
#include <cstdint>

#include "console/session/input_script.h"
#include "libretro.h"
#include "platform/input.h"

// Bit RETRO_DEVICE_ID_JOYPAD_* set for each button held at this step.
inline uint32_t joypadFor(const InputStep& step) {
  struct Pair {
    uint32_t console;
    uint32_t pad;
  };
  constexpr uint32_t U = 1u << RETRO_DEVICE_ID_JOYPAD_UP, D = 1u << RETRO_DEVICE_ID_JOYPAD_DOWN,
                     L = 1u << RETRO_DEVICE_ID_JOYPAD_LEFT, R = 1u << RETRO_DEVICE_ID_JOYPAD_RIGHT;
  const Pair contacts[] = {{kContactUp, U},          {kContactUpLeft, U | L},   {kContactLeft, L},
                           {kContactDownLeft, D | L}, {kContactDown, D},        {kContactDownRight, D | R},
                           {kContactRight, R},        {kContactUpRight, U | R}};
  const Pair buttons[] = {{kButtonStart, 1u << RETRO_DEVICE_ID_JOYPAD_START},
                          {kButtonA, 1u << RETRO_DEVICE_ID_JOYPAD_A},
                          {kButtonX, 1u << RETRO_DEVICE_ID_JOYPAD_X},
                          {kButtonVolumeDown, 1u << RETRO_DEVICE_ID_JOYPAD_L},
                          {kButtonVolumeUp, 1u << RETRO_DEVICE_ID_JOYPAD_R}};
  uint32_t pad = 0;
  for (const Pair& p : contacts)
    if (step.contacts & p.console) pad |= p.pad;
  for (const Pair& p : buttons)
    if (step.buttons & p.console) pad |= p.pad;
  return pad;
}
