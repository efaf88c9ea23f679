#pragma once
// The window: the shown frame fitted to the window (whole multiples of
// 320 x 240 where they fit), keyboard and game controllers as the console's
// joystick and buttons through the player's key map, and the window's own
// keys (help, pause, screenshot, fullscreen).
#include <cstdint>
#include <string>

#include "pc/settings.h"
#include "pc/window_state.h"

struct WindowSettings {
  WindowStart start{false, 0, 0, 960, 720, false};  // where and how the window opens
  std::string placementPath;  // the placement is saved here at close; empty: not kept
  Settings player = defaultSettings();  // keys, controller, pause on focus loss
  std::string settingsPath;             // named in the keys' panel
  std::string padMappingsPath;          // SDL controller mappings, read if present
  bool showHelp = false;                // the first start: the keys' panel is up
  std::string screenshotDir;            // F12 writes a 1x PNG here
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
// A one-line notice over the picture for a few seconds.
void windowNotice(const std::string& text);
// The volume the game set, shown as a bar for a second.
void windowVolume(int level, int maximum);
