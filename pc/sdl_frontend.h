#pragma once
// The window: the shown frame scaled by whole numbers with square pixels,
// keyboard and game controllers as the console's joystick and buttons.
#include <cstdint>
#include <string>

struct SdlSettings {
  int scale = 3;
  bool fullscreen = false;
  std::string screenshotDir;  // F12 writes a 1x PNG here
};

bool sdlOpen(const SdlSettings& settings, std::string& error);
void sdlPresent(const uint16_t* frame);
// Reads window, keyboard and controller events into the console's inputs.
// Closing the window powers the console off.
void sdlPumpEvents();
void sdlClose();
// The controls the player holds now.
uint8_t sdlPressedContacts();
uint32_t sdlPressedButtons();
