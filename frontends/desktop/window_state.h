#pragma once
// Where and how the window was left, so the next start reopens it the same:
// "window.ini" in the state directory ($XDG_STATE_HOME/quibbo). It is state,
// not a setting: the program rewrites it on every exit, and losing it costs
// nothing but the window's place.
#include <string>
#include <vector>

#include "frontends/desktop/settings.h"

struct WindowPlacement {
  int x = 0, y = 0;            // the windowed form's position on the desktop
  int width = 0, height = 0;   // and its size; 0: none remembered
  bool fullscreen = false;
};

// False (placement untouched) if the file is missing or unusable. Only a
// regular file is read (a FIFO or a device there is never waited on); anything
// else by its name adds a line to warnings.
bool loadWindowPlacement(const std::string& path, WindowPlacement& placement, std::vector<std::string>& warnings);
// Written as the score file is (replaceDataFile): never through a link or a
// leftover temporary.
bool saveWindowPlacement(const std::string& path, const WindowPlacement& placement, std::string& error);

// How the window opens: the command line first (a scale, --fullscreen or
// --windowed), then the remembered placement (null if none or not wanted),
// then the settings.
struct WindowStart {
  bool positioned;  // at x, y; else centred
  int x, y, width, height;
  bool fullscreen;
};
WindowStart chooseWindowStart(const Settings& settings, const WindowPlacement* remembered, int optionScale,
                              bool optionFullscreen, bool optionWindowed);
