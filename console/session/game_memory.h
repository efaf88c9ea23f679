#pragma once
// The game's own variables (the .data and .bss of the game's library), as the
// link gathers them between symbols of their own (cmake/game_state.ld, its
// Windows twin, or the browser build's named sections). Read-only data and
// the variables that hold what the host made (platform/host_made.h) lie
// outside.
#include <cstddef>
#include <cstdint>
#include <vector>

struct GameMemoryRegion {
  uint8_t* begin;
  size_t size;
};
constexpr int kGameMemoryRegions = 2;  // initialised, then zero-initialised
void gameMemoryRegions(GameMemoryRegion (&regions)[kGameMemoryRegions]);

// Copies and comparisons that AddressSanitizer leaves alone: its poisoned
// gaps between the globals lie inside the regions and are copied too (padding
// the game never reads), and so are the parts of the shared window's pool
// that the decoder's pool marks as handed out to no one.
void copyGameMemory(uint8_t* to, const uint8_t* from, size_t size);
// Appends the bytes in one pass (no zero-filling first).
void appendGameMemory(std::vector<uint8_t>& to, const uint8_t* from, size_t size);
bool equalGameMemory(const uint8_t* a, const uint8_t* b, size_t size);
