#pragma once
// The page's controls: the keyboard (the PC's keys), game pads through the
// browser's Gamepad API and the on-screen stick and buttons of a touch screen
// (page.js), as the console's joystick contacts and buttons.
#include <cstdint>

// Starts listening for keys. onChange runs whenever a key goes down or up
// (the game may be waiting at that moment; the new state is read at once).
void inputStart(void (*onChange)());
// Reads the game pads again (the browser only updates them when asked).
void inputSamplePads();
// The controls the player holds now.
uint8_t inputPressedContacts();
uint32_t inputPressedButtons();
