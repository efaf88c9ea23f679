// Where the C library has no directories to list or make (the console's own
// replay build): sessions are recorded, rounds are not kept, nothing plays back.
#include "console/session/replay_library.h"

bool keepRoundReplay(const std::string&, const Replay&, std::string& error) {
  error = "this build keeps no rounds";
  return false;
}

bool findReplay(const std::string&, const std::string& name, std::string& path, std::string& error,
                const std::string&) {
  if (name == "best" || name == "last") {
    error = "this build keeps no rounds";
    return false;
  }
  path = name;
  return true;
}

bool makePlaybackDataDir(const Replay&, std::string&, std::string& error, const char*, const std::vector<uint8_t>*) {
  error = "this build plays no replays";
  return false;
}

void removePlaybackDataDir(const std::string&) {}
