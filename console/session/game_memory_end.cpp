// The browser build's marks after the game's variables: the last member of
// the game's library (see game_memory_begin.cpp).
#include <cstdint>

extern "C" {
alignas(16) uint8_t quibbo_game_data_end[16] = {1};
alignas(16) uint8_t quibbo_game_bss_end[16];
}
