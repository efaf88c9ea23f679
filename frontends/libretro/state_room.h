#pragma once
// The room a state takes in the front end's buffers, given the bound of one
// with every part stored whole. Where states pack (zlib: state_room.cpp) the
// room is far below that bound, so that RetroArch's rewind buffer (20 MB by
// default) holds several; where they go stored (the handhelds' cores without
// zlib: state_room_stored.cpp) it is the bound.
#include <cstddef>

size_t stateRoomBytes(size_t storedBound);
