// The music the game carries: an Ogg Vorbis stream the co-processor can play
// and the window can hold.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/embedded_assets.h"
#include "sound/shared_window.h"

namespace {

// The decoder reads the carried bytes in place.
struct MemoryStream {
  size_t position;
};

// Behaves like fread: it copies no more than is left and returns whole items, so 0 marks the end
// of the stream.
size_t readStream(void* destination, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  size_t n = std::min(size * count, kMusicStreamLength - s->position);
  std::memcpy(destination, kMusicStream + s->position, n);
  s->position += n;
  // A size of 0 gives 0 here instead of a division by zero.
  return size ? n / size : 0;
}

int seekStream(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<MemoryStream*>(source);
  ogg_int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<ogg_int64_t>(s->position)
                                                                  : kMusicStreamLength;
  // An offset equal to the length is allowed, because the library seeks to the end to learn the
  // stream's size. A refused seek leaves the position as it was.
  if (base + offset < 0 || base + offset > kMusicStreamLength) return -1;
  s->position = static_cast<size_t>(base + offset);
  return 0;
}

long tellStream(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

TEST(MusicTest, IsAStereo44100HzVorbisStreamOfTheRoundsLengthThatFitsTheWindow) {
  EXPECT_LE(kWindowMusic + kMusicStreamLength, static_cast<uint32_t>(kWindowMusicEnd));
  EXPECT_GT(kMusicStreamLength, 1500000u) << "about 64 kbit/s over the round";
  EXPECT_LT(kMusicStreamLength, 2500000u);

  MemoryStream stream = {0};
  OggVorbis_File file;
  // There is no close callback because the stream owns nothing. Seek and tell are needed for
  // ov_pcm_total to work.
  const ov_callbacks callbacks = {readStream, seekStream, nullptr, tellStream};
  ASSERT_EQ(ov_open_callbacks(&stream, &file, nullptr, 0, callbacks), 0);
  vorbis_info* info = ov_info(&file, -1);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->version, 0);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->rate, 44100);
  EXPECT_EQ(ov_streams(&file), 1);
  EXPECT_EQ(ov_pcm_total(&file, -1), 10841985) << "245.85 s";

  // Decoded, the loudest sample stays below -1 dBFS (29,204).
  char buffer[8192];
  int section = 0, peak = 0;
  int64_t frames = 0;
  long n;
  // Asks for little-endian, 16-bit, signed samples. The result is a byte count, 0 at the end or
  // negative on an error, so n outlives the loop to be checked after it.
  while ((n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
    for (long i = 0; i + 1 < n; i += 2) {
      int16_t sample;
      std::memcpy(&sample, buffer + i, 2);
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // Two channels of two bytes make 4 bytes a frame: a full buffer of 8192 bytes counts as 2048
    // frames.
    frames += n / 4;
  }
  EXPECT_EQ(n, 0) << "decoded to the end without an error";
  EXPECT_EQ(frames, 10841985);
  EXPECT_LT(peak, 29204);
  EXPECT_GT(peak, 16384) << "and is not needlessly quiet";
  ov_clear(&file);
}

}  // namespace
