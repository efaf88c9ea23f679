// Replay payloads packed with zlib.
#include <zlib.h>

#include "console/session/replay_file.h"

namespace {
constexpr uint8_t kStored = 0;
constexpr uint8_t kZlib = 1;
}  // namespace

uint8_t packReplayPayload(const std::vector<uint8_t>& payload, std::vector<uint8_t>& packed) {
  // compressBound is the worst case for this size, so the output fits even when the payload does
  // not shrink; compress2 then sets size to the real length.
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  packed.resize(size);
  if (compress2(packed.data(), &size, payload.data(), static_cast<uLong>(payload.size()), Z_BEST_COMPRESSION) !=
      Z_OK) {
    // The returned byte ends up in the header, so it must name what packed now holds.
    packed = payload;
    return kStored;
  }
  packed.resize(size);
  return kZlib;
}

bool unpackReplayPayload(uint8_t packing, const uint8_t* packed, size_t packedSize, size_t unpackedSize,
                         std::vector<uint8_t>& payload, std::string& error) {
  if (packing == kStored) {
    if (packedSize != unpackedSize) {
      error = "stored payload size does not match the header";
      return false;
    }
    payload.assign(packed, packed + packedSize);
    return true;
  }
  if (packing != kZlib) {
    error = "unknown packing " + std::to_string(packing);
    return false;
  }
  payload.resize(unpackedSize);
  uLongf size = static_cast<uLongf>(unpackedSize);
  int result = uncompress(payload.data(), &size, packed, static_cast<uLong>(packedSize));
  // Data longer than promised fails with Z_BUF_ERROR, since the buffer is just unpackedSize;
  // shorter data can succeed and is caught by comparing size.
  if (result != Z_OK || size != unpackedSize) {
    error = "corrupt compressed payload";
    return false;
  }
  return true;
}
