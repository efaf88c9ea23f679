#include <algorithm>
#include <cmath>

#include "coproc/decoder_services.h"
#include "coproc/memory_pool.h"
#include "tests/coproc/window_fixture.h"

namespace {

// Signal-to-noise ratio of a decode against the reference, in dB.
double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    double r = reference[i], d = i < decoded.size() ? decoded[i] : 0;
    signal += r * r;
    noise += (r - d) * (r - d);
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

class DecoderTest : public WindowTest {
 protected:
  DecoderTest() { poolSetLimit(kPoolLimit); }
  ~DecoderTest() override {
    streamClose();
    poolSetLimit(kPoolLimit);
  }
};

TEST_F(DecoderTest, StreamsThatAreNotOggVorbisEndAtTheFirstStep) {
  std::vector<uint8_t> noise(5000);
  uint32_t x = 12345;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  std::vector<uint8_t> wrongPage = noise;
  std::memcpy(wrongPage.data(), "OggS", 4);  // a capture pattern and nothing valid behind it
  std::vector<uint8_t> truncated = readFile(QUIBBO_TEST_STREAMS "/test_music.ogg");
  truncated.resize(300);  // the stream's first page only
  const std::vector<uint8_t> streams[] = {noise, wrongPage, truncated, {}};
  for (const auto& stream : streams) {
    put(kWindowMusic, stream.data(), stream.size());
    streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowMusicDecodeBuffer,
               kWindowMusicDecodeBufferBytes);
    EXPECT_EQ(decodeStep(), 0u) << "stream of " << stream.size() << " bytes";
    EXPECT_EQ(decodeStep(), 0u);
    streamClose();
  }
}

// The integer decoder in its low-accuracy build against Debian's reference
// decoder (the float library, through oggdec), over whole streams. The
// low-accuracy error scales with the signal and is largest in the lowest
// octaves (a steady 50 Hz tone: 37 dB; 1 kHz: 47 dB): the game's music, with
// its sub-bass eased, comes out at 41.3 dB, the test signal at 44.4 dB.
TEST_F(DecoderTest, DecodesLikeTheReferenceDecoder) {
  struct Case {
    const char* stream;
    const char* reference;
    double minimumSnrDb;
  };
  const Case cases[] = {
      {QUIBBO_TEST_STREAMS "/test_music.ogg", QUIBBO_TEST_STREAMS "/test_music.raw", 40.0},
      {QUIBBO_TEST_STREAMS "/game_music.ogg", QUIBBO_TEST_STREAMS "/game_music.raw", 40.0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> stream = readFile(c.stream);
    if (stream.empty()) continue;  // the game's music is not there yet
    std::vector<int16_t> reference = readSamples(c.reference);
    ASSERT_FALSE(reference.empty()) << c.reference;
    std::vector<int16_t> decoded = decodeAll(stream);
    uint32_t peak = lastPoolPeak_;
    EXPECT_EQ(decoded.size(), reference.size()) << c.stream;
    double snr = snrDb(reference, decoded);
    EXPECT_GE(snr, c.minimumSnrDb) << c.stream;
    EXPECT_LE(peak, static_cast<uint32_t>(kWindowControlBlock - kWindowWorkArea));
    std::printf("%s: %zu samples, SNR %.1f dB, pool peak %u bytes\n", c.stream, decoded.size(), snr, peak);
  }
}

TEST_F(DecoderTest, RunningOutOfWorkAreaEndsTheStreamWithoutWritingPastIt) {
  std::vector<uint8_t> stream = readFile(QUIBBO_TEST_STREAMS "/test_music.ogg");
  std::vector<int16_t> full = decodeAll(stream);
  // Limits that cut the open short, the first decode (codebook set-up) short,
  // and one that suffices.
  const uint32_t limits[] = {8 * 1024, 40 * 1024, 100 * 1024, 700 * 1024};
  for (uint32_t room : limits) {
    poolSetLimit(kWindowWorkArea + room);
    std::memset(at(kWindowWorkArea + room), 0xA5, 4096);
    std::vector<int16_t> decoded = decodeAll(stream);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(at(kWindowWorkArea + room)[i], 0xA5) << "room " << room;
    if (room < 100 * 1024) {
      EXPECT_TRUE(decoded.empty()) << "room " << room;
    } else if (room == 700 * 1024) {
      EXPECT_EQ(decoded, full);
    }
    std::printf("work area of %u bytes: %zu samples decoded\n", room, decoded.size());
  }
  poolSetLimit(kPoolLimit);
  EXPECT_EQ(decodeAll(stream), full) << "the next stream starts afresh";
}

TEST_F(DecoderTest, AFullSinkEndsTheStream) {
  std::vector<uint8_t> stream = readFile(QUIBBO_TEST_STREAMS "/test_music.ogg");
  put(kWindowMusic, stream.data(), stream.size());
  constexpr uint32_t kRoom = 10000;
  std::memset(at(kWindowEffectBuffers + kRoom), 0x3C, 2048);
  streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowEffectBuffers, kRoom);
  uint32_t total = 0;
  while (uint32_t bytes = decodeStep()) total += bytes;
  EXPECT_EQ(total, decodeSink().sinkPos);
  EXPECT_LE(total, kRoom);
  EXPECT_GT(total, kRoom - kDecodeChunkBytes);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(at(kWindowEffectBuffers + kRoom)[i], 0x3C);
  streamClose();
}

// A state for another process puts the decoder back by opening the stream
// again and seeking to the next sample. From a table of places in each stream
// (the first chunks, where the decoder's overlap is not yet primed, places
// through the song, the last chunks and its end), the chunks that follow are
// those of an uninterrupted decode, in size and in every byte, to the end; a
// decoder put back so is itself put back again at the next place.
TEST_F(DecoderTest, ADecoderPutBackAtItsPositionGoesOnAsAnUninterruptedOne) {
  for (const char* name : {QUIBBO_TEST_STREAMS "/test_music.ogg", QUIBBO_TEST_STREAMS "/game_music.ogg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> stream = readFile(name);
    if (stream.empty()) continue;  // the game's music is not there yet
    std::vector<std::vector<uint8_t>> chunks;
    put(kWindowMusic, stream.data(), stream.size());
    streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowMusicDecodeBuffer,
               kWindowMusicDecodeBufferBytes);
    while (uint32_t bytes = decodeStep()) {
      chunks.emplace_back(at(kWindowMusicDecodeBuffer), at(kWindowMusicDecodeBuffer) + bytes);
      sinkReset(kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
    }
    streamClose();
    const size_t n = chunks.size();
    ASSERT_GT(n, 100u);
    std::vector<size_t> places = {0, 1, 2, 3, 5, 8, 13, 64, n / 3, n / 2, n - 3, n - 1, n};
    for (size_t k = 97; k < n; k += n / 17) places.push_back(k);
    std::sort(places.begin(), places.end());
    streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowMusicDecodeBuffer,
               kWindowMusicDecodeBufferBytes);
    size_t step = 0;
    for (size_t place : places) {
      for (; step < place; ++step) {
        const uint32_t bytes = decodeStep();
        ASSERT_EQ(bytes, chunks[step].size()) << "chunk " << step;
        ASSERT_EQ(0, std::memcmp(at(kWindowMusicDecodeBuffer), chunks[step].data(), bytes)) << "chunk " << step;
        sinkReset(kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
      }
      ASSERT_TRUE(decoderRederive(decoderPosition())) << "at chunk " << place;
    }
    EXPECT_EQ(decodeStep(), 0u) << "the stream ends where it did";
    EXPECT_LE(poolTop(), static_cast<uint32_t>(kWindowControlBlock));
    streamClose();
  }
}

}  // namespace
