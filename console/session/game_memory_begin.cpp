// The browser build's marks before the game's variables: the first member of
// the game's library, which the page links whole, in order, so its variables
// lie between these and those of game_memory_end.cpp (wasm-ld lays a link's
// data out in the order it takes the objects; it has no link scripts).
#include <cstdint>

extern "C" {
alignas(16) uint8_t quibbo_game_data_begin[16] = {1};  // initialised: among the .data
alignas(16) uint8_t quibbo_game_bss_begin[16];         // zero: among the .bss
}
