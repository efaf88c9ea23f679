#include "console/session/game_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/machine/console.h"
#include "platform/startup_made.h"
#ifdef QUIBBO_STARTUP_MADE_SECTION
#include <sys/mman.h>
#endif

// Defined by the link around the game's variables.
extern "C" {
extern uint8_t quibbo_game_data_begin[], quibbo_game_data_end[];
extern uint8_t quibbo_game_bss_begin[], quibbo_game_bss_end[];
#ifdef QUIBBO_STARTUP_MADE_SECTION
extern uint8_t quibbo_startup_made_begin[], quibbo_startup_made_end[];
#endif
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

namespace {
bool startupTablesProtected = false;
}

#ifdef QUIBBO_STARTUP_MADE_SECTION
GameMemoryRegion gameStartupTables() {
  return {quibbo_startup_made_begin, static_cast<size_t>(quibbo_startup_made_end - quibbo_startup_made_begin)};
}

void protectGameStartupTables(bool on) {
  const GameMemoryRegion tables = gameStartupTables();
  if (on == startupTablesProtected || tables.size == 0) return;
  if (mprotect(tables.begin, tables.size, on ? PROT_READ : PROT_READ | PROT_WRITE) != 0) {
    std::perror("quibbo: cannot change the protection of the start-up's tables");
    std::abort();
  }
  startupTablesProtected = on;
}

namespace {
// The console guards the tables from the end of each start-up to the next power-on.
const bool guardInstalled = [] {
  consoleSetStartUpTablesGuard(protectGameStartupTables);
  return true;
}();
}  // namespace
#else
GameMemoryRegion gameStartupTables() { return {nullptr, 0}; }
void protectGameStartupTables(bool on) { startupTablesProtected = on; }
#endif

bool gameStartupTablesProtected() { return startupTablesProtected; }

#ifdef QUIBBO_GAME_MEMORY_BYTEWISE
[[gnu::no_sanitize_address]] void copyGameMemory(uint8_t* to, const uint8_t* from, size_t size) {
  volatile uint8_t* out = to;
  const volatile uint8_t* in = from;
  for (size_t i = 0; i < size; ++i) out[i] = in[i];
}
[[gnu::no_sanitize_address]] void appendGameMemory(std::vector<uint8_t>& to, const uint8_t* from, size_t size) {
  const size_t at = to.size();
  to.resize(at + size);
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
void appendGameMemory(std::vector<uint8_t>& to, const uint8_t* from, size_t size) { to.insert(to.end(), from, from + size); }
bool equalGameMemory(const uint8_t* a, const uint8_t* b, size_t size) { return std::memcmp(a, b, size) == 0; }
#endif
