#pragma once
// The page's controls: the keyboard (the PC's keys), game pads read by the
// page through the browser's Gamepad API and the on-screen stick and buttons
// of a touch screen, as the console's joystick contacts and buttons. The page
// (page.js) sends each change to the game's worker (game_worker.js), which
// hands it on through the page_* calls in input.cpp.
#include <cstdint>

// Starts taking the page's controls. onChange runs whenever one changes
// (the game may be waiting at that moment; the new state is read at once).
void inputStart(void (*onChange)());
// The controls the player holds now, or pressed since the last take: a tap
// quicker than a frame reaches one of the game's reads, its release the next.
uint8_t inputPressedContacts();
uint32_t inputPressedButtons();
// The same for the game's read right after a flip; the presses are then spent.
void inputTakeControls(uint8_t& contacts, uint32_t& buttons);
