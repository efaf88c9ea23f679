#pragma once
// Everything the window takes from the player's own files at start-up: the
// settings (written with the defaults on the first start), the controller
// mappings beside them, and where and how the window was left last time.
#include <string>
#include <vector>

#include "frontends/desktop/settings.h"
#include "frontends/desktop/window_state.h"

struct PlayerSetup {
  Settings settings;
  bool firstStart = false;      // the settings file was written just now
  std::string settingsPath;     // $XDG_CONFIG_HOME/quibbo/quibbo.ini
  std::string padMappingsPath;  // gamecontrollerdb.txt beside it
  std::string placementPath;    // where the placement is kept; empty: not kept
  WindowStart start;
  std::vector<std::string> messages;  // one line each: bad entries, unwritable files
};

// The command line's scale (0: none), --fullscreen and --windowed win over the
// remembered placement and the settings.
PlayerSetup loadPlayerSetup(int optionScale, bool optionFullscreen, bool optionWindowed);
