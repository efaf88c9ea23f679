#pragma once
// The window: the shown frame scaled by whole numbers with square pixels,
// keyboard and game controllers as the console's joystick and buttons.
#include <cstdint>
#include <string>

struct WindowSettings {
  int scale = 3;
  bool fullscreen = false;
  std::string screenshotDir;  // F12 writes a 1x PNG here
};

bool windowOpen(const WindowSettings& settings, std::string& error);
void windowPresent(const uint16_t* frame);
// Reads window, keyboard and controller events into the console's inputs.
// Closing the window powers the console off.
void windowPumpEvents();
void windowClose();
// The controls the player holds now.
uint8_t windowPressedContacts();
uint32_t windowPressedButtons();
