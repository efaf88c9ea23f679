// Builds whose link does not gather the game's variables (the console-compiled
// replay): there are none to offer, and a state cannot be taken.
#include "console/session/game_memory.h"

#include <cstring>

void gameMemoryRegions(GameMemoryRegion (&regions)[kGameMemoryRegions]) {
  for (GameMemoryRegion& r : regions) r = {nullptr, 0};
}

void copyGameMemory(uint8_t* to, const uint8_t* from, size_t size) { std::memcpy(to, from, size); }
bool equalGameMemory(const uint8_t* a, const uint8_t* b, size_t size) { return std::memcmp(a, b, size) == 0; }
void appendGameMemory(std::vector<uint8_t>& to, const uint8_t* from, size_t size) { to.insert(to.end(), from, from + size); }

GameMemoryRegion gameStartupTables() { return {nullptr, 0}; }
void protectGameStartupTables(bool) {}
bool gameStartupTablesProtected() { return false; }
