#pragma once
// Packing of a console state's body: zlib at its fastest (the game's variables
// a little harder) where the build has zlib (state_pack_zlib.cpp), stored
// where it has none (state_pack_none.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kStatePackStored = 0;
constexpr uint8_t kStatePackZlib = 1;

// Bytes of a body that pack much smaller with more effort (the game's
// variables): packed at a higher level, for a little more time.
struct PackHarder {
  size_t begin = 0, end = 0;
};
// Returns the packing used; packed is filled unless the body goes stored.
uint8_t packState(const std::vector<uint8_t>& body, std::vector<uint8_t>& packed, PackHarder harder = {});
bool unpackState(uint8_t packing, const uint8_t* packed, size_t packedBytes, size_t bodyBytes,
                 std::vector<uint8_t>& body, std::string& error);
// What packing may add to a body of this size at most.
size_t packStateBound(size_t bodyBytes);
