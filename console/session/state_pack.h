#pragma once
// Packing of a console state's body: zlib at its fastest where the build has
// zlib (state_pack_zlib.cpp), stored where it has none (state_pack_none.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kStatePackStored = 0;
constexpr uint8_t kStatePackZlib = 1;

// Returns the packing used; packed is filled unless the body goes stored.
uint8_t packState(const std::vector<uint8_t>& body, std::vector<uint8_t>& packed);
bool unpackState(uint8_t packing, const uint8_t* packed, size_t packedBytes, size_t bodyBytes,
                 std::vector<uint8_t>& body, std::string& error);
// What packing may add to a body of this size at most.
size_t packStateBound(size_t bodyBytes);
