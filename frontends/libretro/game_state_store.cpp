#include "frontends/libretro/game_state_store.h"

#include <cstdint>
#include <cstring>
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

}  // namespace

void keepGameStateAsLoaded() {
  size_t total = 0;
  for (const Region& r : kRegions) total += r.size();
  kept.reset(new uint8_t[total]);
  uint8_t* at = kept.get();
  for (const Region& r : kRegions) {
    std::memcpy(at, r.begin, r.size());
    at += r.size();
  }
}

void restoreGameStateAsLoaded() {
  const uint8_t* at = kept.get();
  for (const Region& r : kRegions) {
    std::memcpy(r.begin, at, r.size());
    at += r.size();
  }
}
