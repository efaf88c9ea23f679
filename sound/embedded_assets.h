#pragma once
// Binary data carried inside the program, with its length in bytes. The
// sources are generated at build time from the files named in
// sound/CMakeLists.txt.
#include <cstdint>

// The co-processor program, loaded at its address 0.
extern const uint8_t kCoprocImage[];
extern const uint32_t kCoprocImageLength;

// The music: one Ogg Vorbis stream, 44,100 Hz stereo.
extern const uint8_t kMusicStream[];
extern const uint32_t kMusicStreamLength;
