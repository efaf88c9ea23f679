#include <zlib.h>

#include "console/session/state_pack.h"

uint8_t packState(const std::vector<uint8_t>& body, std::vector<uint8_t>& packed) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  packed.resize(size);
  // The fastest level: most of a state is zero pages and repeated tables.
  if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_BEST_SPEED) != Z_OK ||
      size >= body.size())
    return kStatePackStored;
  packed.resize(size);
  return kStatePackZlib;
}

bool unpackState(uint8_t packing, const uint8_t* packed, size_t packedBytes, size_t bodyBytes,
                 std::vector<uint8_t>& body, std::string& error) {
  if (packing == kStatePackStored) {
    if (packedBytes != bodyBytes) {
      error = "it is damaged (sizes)";
      return false;
    }
    body.assign(packed, packed + packedBytes);
    return true;
  }
  if (packing != kStatePackZlib) {
    error = "it is packed in an unknown way";
    return false;
  }
  body.resize(bodyBytes);
  uLongf size = static_cast<uLongf>(bodyBytes);
  if (uncompress(body.data(), &size, packed, static_cast<uLong>(packedBytes)) != Z_OK || size != bodyBytes) {
    error = "it is damaged (packing)";
    return false;
  }
  return true;
}

size_t packStateBound(size_t bodyBytes) { return compressBound(static_cast<uLong>(bodyBytes)) - bodyBytes; }
