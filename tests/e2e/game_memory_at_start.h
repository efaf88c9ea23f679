#pragma once
// The game's variables as the process began, kept once: a test or a benchmark
// that plays several rounds in one process starts each from them, as a new
// process would.
#include <cstdint>
#include <vector>

#include "console/session/game_memory.h"

struct GameMemoryAtStart {
  GameMemoryAtStart() {
    gameMemoryRegions(regions);
    for (int i = 0; i < kGameMemoryRegions; ++i) {
      kept[i].resize(regions[i].size);
      copyGameMemory(kept[i].data(), regions[i].begin, regions[i].size);
    }
  }
  void restore() const {
    for (int i = 0; i < kGameMemoryRegions; ++i) copyGameMemory(regions[i].begin, kept[i].data(), regions[i].size);
  }
  GameMemoryRegion regions[kGameMemoryRegions];
  std::vector<uint8_t> kept[kGameMemoryRegions];
};

// Taken the first time it is asked for.
inline const GameMemoryAtStart& gameMemoryAtStart() {
  static const GameMemoryAtStart atStart;
  return atStart;
}
