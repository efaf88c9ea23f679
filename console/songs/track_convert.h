#pragma once
// Tracks at other rates or with other channel counts become 44,100 Hz stereo
// Ogg Vorbis: resampled here, encoded by Debian's libvorbisenc. The encoder
// computes in floating point, so a converted stream's bytes may differ from
// one build to another; a 44,100 Hz stereo track is never converted.
#include <cstdint>
#include <string>
#include <vector>

// Linear interpolation in 32.32 fixed point from rate to 44,100 Hz.
std::vector<int16_t> resampleStereo(const std::vector<int16_t>& stereo, uint32_t rate);

// Encodes interleaved 44,100 Hz stereo; false with a reason where the build
// has no encoder (track_convert_none.cpp).
bool encodeSongStream(const std::vector<int16_t>& stereo, std::vector<uint8_t>& stream, std::string& error);
