#include "frontends/libretro/game_state_store.h"

#include <cstdint>
#include <memory>

// Defined by game_state.ld around the game's variables.
extern "C" {
extern uint8_t quibbo_game_data_begin[], quibbo_game_data_end[];
extern uint8_t quibbo_game_bss_begin[], quibbo_game_bss_end[];
}

namespace {

struct Region {
  uint8_t* begin;
  uint8_t* end;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

const Region kRegions[] = {{quibbo_game_data_begin, quibbo_game_data_end},
                           {quibbo_game_bss_begin, quibbo_game_bss_end}};

std::unique_ptr<uint8_t[]> kept;

// A copy byte by byte that AddressSanitizer leaves alone: its poisoned gaps
// between instrumented globals lie inside the regions and are copied too
// (they are padding, never read by the game).
[[gnu::no_sanitize_address]] void copyBytes(volatile uint8_t* to, const volatile uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

void keepGameStateAsLoaded() {
  size_t total = 0;
  for (const Region& r : kRegions) total += r.size();
  kept.reset(new uint8_t[total]);
  uint8_t* at = kept.get();
  for (const Region& r : kRegions) {
    copyBytes(at, r.begin, r.size());
    at += r.size();
  }
}

void restoreGameStateAsLoaded() {
  const uint8_t* at = kept.get();
  for (const Region& r : kRegions) {
    copyBytes(r.begin, at, r.size());
    at += r.size();
  }
}
