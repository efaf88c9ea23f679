#include "frontends/libretro/state_room.h"

#include <algorithm>

namespace {

// A portable state packs to 2.2 MB at most over the golden round, and its
// replay grows by some 31 KB a round: 4 MiB holds some 60 rounds' session
// (past that a save is refused in one line).
constexpr size_t kPackedRoomBytes = 4u << 20;

}  // namespace

size_t stateRoomBytes(size_t storedBound) { return std::min(storedBound, kPackedRoomBytes); }
