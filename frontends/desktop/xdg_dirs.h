#pragma once
// The player's own directories, after the XDG base directory rules: a variable
// that is unset, empty or not an absolute path falls back to its default under
// $HOME.
#include <string>

std::string xdgConfigDir();  // $XDG_CONFIG_HOME/quibbo, default ~/.config/quibbo
std::string xdgDataDir();    // $XDG_DATA_HOME/quibbo, default ~/.local/share/quibbo
std::string xdgStateDir();   // $XDG_STATE_HOME/quibbo, default ~/.local/state/quibbo

// Between a folder and a name in the paths the player is shown.
#ifdef _WIN32
inline constexpr char kFolderSeparator[] = "\\";
#else
inline constexpr char kFolderSeparator[] = "/";
#endif
