// Replay payloads where the build has no zlib (the browser): written stored;
// the page unpacks zlib payloads before they get here.
#include "console/session/replay_file.h"

uint8_t packReplayPayload(const std::vector<uint8_t>& payload, std::vector<uint8_t>& packed) {
  packed = payload;
  return 0;
}

bool unpackReplayPayload(uint8_t packing, const uint8_t* packed, size_t packedSize, size_t unpackedSize,
                         std::vector<uint8_t>& payload, std::string& error) {
  if (packing != 0) {
    error = "packed replays are unpacked by the page first";
    return false;
  }
  if (packedSize != unpackedSize) {
    error = "stored payload size does not match the header";
    return false;
  }
  payload.assign(packed, packed + packedSize);
  return true;
}
