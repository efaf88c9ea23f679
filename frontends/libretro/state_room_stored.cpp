/*
 * Gives a state its whole stored bound as room, uncapped.
 */
#include "frontends/libretro/state_room.h"

// Also defined in state_room.cpp, so a build links only one.
size_t stateRoomBytes(size_t storedBound) { return storedBound; }
