#include "frontends/desktop/player_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/session/host_folders.h"
#include "frontends/desktop/xdg_dirs.h"

PlayerSetup loadPlayerSetup(int optionScale, bool optionFullscreen, bool optionWindowed) {
  PlayerSetup setup;
  setup.settings = defaultSettings();
  const std::string configDir = xdgConfigDir();
  setup.settingsPath = configDir + kFolderSeparator + "quibbo.ini";
  setup.padMappingsPath = configDir + kFolderSeparator + "gamecontrollerdb.txt";

  if (access(setup.settingsPath.c_str(), F_OK) != 0) {
    std::string error;
    if (!makeDirectories(configDir)) error = "cannot create " + configDir + ": " + std::strerror(errno);
    else setup.firstStart = writeDefaultSettings(setup.settingsPath, error);
    if (!error.empty()) setup.messages.push_back(error + "; playing with the default settings");
  }
  loadSettings(setup.settingsPath, setup.settings, setup.messages);

  // Window placement is state, not a setting: $XDG_STATE_HOME, rewritten at
  // every exit, worthless to copy to another machine.
  WindowPlacement remembered;
  bool useRemembered = false;
  if (setup.settings.rememberWindow) {
    const std::string stateDir = xdgStateDir();
    if (makeDirectories(stateDir)) setup.placementPath = stateDir + kFolderSeparator + "window.ini";
    useRemembered = !setup.placementPath.empty() && loadWindowPlacement(setup.placementPath, remembered, setup.messages);
  }
  setup.start = chooseWindowStart(setup.settings, useRemembered ? &remembered : nullptr, optionScale,
                                  optionFullscreen, optionWindowed);
  return setup;
}
