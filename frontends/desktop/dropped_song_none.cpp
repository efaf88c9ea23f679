// Where the launcher cannot start another of itself (Windows, the headless
// builds): a dropped file is not played.
#include "frontends/desktop/dropped_song.h"

bool songForDroppedFile(const std::string&, const std::string&, const std::string&, std::string&, std::string& error) {
  error = "songs dropped on the window play on Linux; start with --song FILE.qsong";
  return false;
}
