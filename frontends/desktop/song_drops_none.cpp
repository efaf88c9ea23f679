// Where the launcher cannot run another of itself (the headless builds): a
// dropped file is not played.
#include "frontends/desktop/song_drops.h"

void songDropsBegin(const SongDropHooks&) {}

std::string songDropsTake(const std::string&) {
  return "songs dropped on the window play on Linux and Windows; start with --song FILE.qsong";
}

void songDropsFlip() {}

void songDropsEnd() {}

bool songDropsRunAgain(const std::vector<std::string>&, const std::string&, std::string& error) {
  error = "this build cannot run another of itself";
  return false;
}

SongDropStats songDropStats() { return {}; }
