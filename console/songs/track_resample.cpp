/*
 * Changes the sample rate by stepping through the input in fixed point and blending the two frames
 * around each position.
 */
#include "console/songs/track_convert.h"

#include "console/songs/track_pcm.h"

std::vector<int16_t> resampleStereo(const std::vector<int16_t>& stereo, uint32_t rate) {
  size_t frames = stereo.size() / 2;
  if (rate == kSongRate || frames == 0) return stereo;
  // From 22,050 Hz the step is 0.5, so output frame 1 lies halfway between input frames 0 and 1.
  // Rounding down keeps whole below frames.
  uint64_t step = (uint64_t{rate} << 32) / kSongRate;  // input frames per output frame, 32.32
  uint64_t outFrames = (uint64_t{frames} * kSongRate) / rate;
  std::vector<int16_t> out(static_cast<size_t>(outFrames) * 2);
  uint64_t position = 0;
  for (uint64_t i = 0; i < outFrames; ++i, position += step) {
    size_t whole = static_cast<size_t>(position >> 32);
    int64_t fraction = static_cast<int64_t>((position >> 16) & 0xFFFF);  // 0.16
    // The last frame has no successor and is blended with itself.
    size_t next = whole + 1 < frames ? whole + 1 : whole;
    for (int channel = 0; channel < 2; ++channel) {
      int64_t a = stereo[2 * whole + channel], b = stereo[2 * next + channel];
      out[2 * i + channel] = static_cast<int16_t>(a + (((b - a) * fraction) >> 16));
    }
  }
  return out;
}
