#pragma once
// Keyboard arrows, d-pads and analogue sticks as the console's eight-contact
// joystick, for every front end.
#include <cstdint>

#include "platform/input.h"

// Up/down/left/right wishes to the stick's contacts: two neighbouring
// directions press the diagonal contact alone, as the real stick does;
// opposite directions cancel.
inline uint8_t contactsFromDirections(bool up, bool down, bool left, bool right) {
  if (up && down) up = down = false;
  if (left && right) left = right = false;
  if (up && left) return kContactUpLeft;
  if (up && right) return kContactUpRight;
  if (down && left) return kContactDownLeft;
  if (down && right) return kContactDownRight;
  if (up) return kContactUp;
  if (down) return kContactDown;
  if (left) return kContactLeft;
  if (right) return kContactRight;
  return 0;
}
