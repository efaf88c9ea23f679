#pragma once
// The room a state takes in the front end's buffers, given the bound of one
// with every part stored whole. States pack (zlib, on every core's build), so
// the room is far below that bound, and RetroArch's rewind buffer (20 MB by
// default) holds several.
#include <cstddef>

size_t stateRoomBytes(size_t storedBound);
