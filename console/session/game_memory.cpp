/*
 * Turns the link's boundary symbols into two address ranges, and copies, appends and compares the
 * bytes in them. The three byte routines exist twice, as loops under AddressSanitizer and as plain
 * library calls otherwise, so a change to one set belongs in the other.
 */
#include "console/session/game_memory.h"

#include <cstring>

// Defined by the link around the game's variables.
extern "C" {
extern uint8_t quibbo_game_data_begin[], quibbo_game_data_end[];
extern uint8_t quibbo_game_bss_begin[], quibbo_game_bss_end[];
}

#if defined(__SANITIZE_ADDRESS__)
#define QUIBBO_GAME_MEMORY_BYTEWISE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIBBO_GAME_MEMORY_BYTEWISE 1
#endif
#endif

void gameMemoryRegions(GameMemoryRegion (&regions)[kGameMemoryRegions]) {
  regions[0] = {quibbo_game_data_begin, static_cast<size_t>(quibbo_game_data_end - quibbo_game_data_begin)};
  regions[1] = {quibbo_game_bss_begin, static_cast<size_t>(quibbo_game_bss_end - quibbo_game_bss_begin)};
}

#ifdef QUIBBO_GAME_MEMORY_BYTEWISE
[[gnu::no_sanitize_address]] void copyGameMemory(uint8_t* to, const uint8_t* from, size_t size) {
  // Volatile keeps the compiler from turning the loop into a memcpy call, which AddressSanitizer
  // intercepts and checks despite the attribute.
  volatile uint8_t* out = to;
  const volatile uint8_t* in = from;
  for (size_t i = 0; i < size; ++i) out[i] = in[i];
}
[[gnu::no_sanitize_address]] void appendGameMemory(std::vector<uint8_t>& to, const uint8_t* from, size_t size) {
  const size_t at = to.size();
  to.resize(at + size);
  // The address is taken after the resize, which may have moved the storage.
  copyGameMemory(to.data() + at, from, size);
}
[[gnu::no_sanitize_address]] bool equalGameMemory(const uint8_t* a, const uint8_t* b, size_t size) {
  const volatile uint8_t* x = a;
  const volatile uint8_t* y = b;
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return false;
  return true;
}
#else
void copyGameMemory(uint8_t* to, const uint8_t* from, size_t size) { std::memcpy(to, from, size); }
// The source must not lie inside the vector itself: insert does not allow that.
void appendGameMemory(std::vector<uint8_t>& to, const uint8_t* from, size_t size) { to.insert(to.end(), from, from + size); }
bool equalGameMemory(const uint8_t* a, const uint8_t* b, size_t size) { return std::memcmp(a, b, size) == 0; }
#endif
