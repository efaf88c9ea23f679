/*
 * Refuses every conversion with a fixed reason and leaves the output untouched.
 */
#include "console/songs/track_convert.h"

bool encodeSongStream(const std::vector<int16_t>&, std::vector<uint8_t>&, std::string& error) {
  error = "this build has no Vorbis encoder: give a 44,100 Hz stereo track";
  return false;
}
