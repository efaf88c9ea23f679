// Builds without zlib (the page): states go stored, and
// a packed one is refused in so many words.
#include "console/session/state_pack.h"

uint8_t packState(const std::vector<uint8_t>&, std::vector<uint8_t>&, PackHarder) { return kStatePackStored; }

bool unpackState(uint8_t packing, const uint8_t* packed, size_t packedBytes, size_t bodyBytes,
                 std::vector<uint8_t>& body, std::string& error) {
  if (packing != kStatePackStored) {
    error = "it is zlib-packed, and this build has no zlib";
    return false;
  }
  if (packedBytes != bodyBytes) {
    error = "it is damaged (sizes)";
    return false;
  }
  body.assign(packed, packed + packedBytes);
  return true;
}

size_t packStateBound(size_t) { return 0; }
