/*
 * Plays the main program's side of the shared control block against the co-processor program and
 * compares the sound blocks that come out. Tests write samples, streams and request flags into the
 * window, then let serviceStep, or mixBlock directly, act on them. Results come back through a
 * single block slot: the program sets blockReady when it has filled it, and the test copies the
 * samples and clears the flag, without which no further block is mixed. Music passes through a
 * ring before the mix, whereas effects are decoded ahead into buffers and played as voices.
 */
#include "coproc/coproc_program.h"
#include "coproc/decoder_services.h"
#include "tests/coproc/window_fixture.h"

namespace {

class ProgramTest : public WindowTest {
 protected:
  // Where the test puts effect samples of its own.
  static constexpr uint32_t kSamples = 0x600000;

  ProgramTest() {
    // The control block as the main program initialises it.
    SoundControlBlock& c = control();
    c.volume = kStartVolume;
    c.effectsOn = kStartEffectsOn;
    c.musicGain = kStartMusicGain;
    c.musicAddress = kWindowMusic;
    coprocStart();
  }
  ~ProgramTest() override { streamClose(); }

  // Passes until one reports nothing to do.
  int runUntilIdle() {
    // The limit turns a program that keeps finding work into a failed test instead of a hang. With
    // the slot full and the ring filled nothing is left to do, so callers take the block before
    // they run on.
    int passes = 0;
    while (serviceStep()) {
      if (++passes > 20000) {
        ADD_FAILURE() << "never idle";
        break;
      }
    }
    return passes;
  }

  // The main side: take the block that is ready and hand the slot back.
  std::vector<int16_t> takeBlock() {
    EXPECT_EQ(control().blockReady, 1);
    const volatile int16_t* block = control().pcmBlock;
    std::vector<int16_t> samples(block, block + kPcmBlockSamples);
    // Cleared only after the copy, since this allows the program to overwrite the slot.
    control().blockReady = 0;
    return samples;
  }

  void putSamples(uint32_t address, const std::vector<int16_t>& samples) {
    put(address, samples.data(), samples.size() * 2);
  }

  // Only places the request; the decoding happens in later serviceStep calls, which clear
  // restartRequest once they have acted on it.
  void uploadMusic(const std::vector<uint8_t>& stream) {
    put(kWindowMusic, stream.data(), stream.size());
    control().streamReady = 1;
    control().musicLength = static_cast<int32_t>(stream.size());
    control().restartRequest = 1;
  }

  // Unity gains: a mixed sample is the sum of its sources.
  void unityGains() {
    // 256 stands for a factor of one. Voices carry a gain of their own, given to startVoice or in
    // effectGain, which this leaves alone.
    control().volume = 256;
    control().musicGain = 256;
  }
};

TEST_F(ProgramTest, VoicesEndRightAfterTheirLastSample) {
  std::vector<int16_t> ramp(kPcmBlockSamples);
  // The values run from 1,000 to 5,999 and are never 0, so the first silent sample marks exactly
  // where a voice ended.
  for (int i = 0; i < kPcmBlockSamples; ++i) ramp[i] = static_cast<int16_t>(1000 + i % 5000);
  putSamples(kSamples, ramp);
  struct Case {
    int32_t sampleCount;
    int32_t effectsOn;
    int audibleSamples;    // of the block
    int activeAfterBlock;  // the last sample mixed, removed at the next one
  };
  // A voice is dropped inside a block when the mix runs past its last sample. With exactly
  // kPcmBlockSamples that does not happen until the next block, so it still counts as active after
  // the first.
  const Case cases[] = {
      {0, 1, 0, 0},
      {5, 1, 5, 0},
      {kPcmBlockSamples - 1, 1, kPcmBlockSamples - 1, 0},
      {kPcmBlockSamples, 1, kPcmBlockSamples, 1},
      {5, 0, 0, 0},  // effects off: silent, but the voice ends on time
      {kPcmBlockSamples, 0, 0, 1},
  };
  unityGains();
  for (const Case& c : cases) {
    coprocStart();
    control().effectsOn = c.effectsOn;
    ASSERT_TRUE(startVoice(kSamples, c.sampleCount, 256));
    ASSERT_TRUE(mixBlock());
    std::vector<int16_t> block = takeBlock();
    for (int i = 0; i < kPcmBlockSamples; ++i)
      ASSERT_EQ(block[i], i < c.audibleSamples ? ramp[i] : 0) << "count " << c.sampleCount << " at " << i;
    EXPECT_EQ(activeVoices(), c.activeAfterBlock) << "count " << c.sampleCount;
    mixBlock();
    takeBlock();
    EXPECT_EQ(activeVoices(), 0);
  }
}

TEST_F(ProgramTest, AnEndingVoiceLeavesTheOthersInPlace) {
  putSamples(kSamples, {100, 100, 100});
  putSamples(kSamples + 64, {1, 2, 3, 4, 5, 6});
  putSamples(kSamples + 128, {10, 20, 30, 40});
  unityGains();
  startVoice(kSamples, 3, 256);
  startVoice(kSamples + 64, 6, 256);
  startVoice(kSamples + 128, 4, 512);
  mixBlock();
  std::vector<int16_t> block = takeBlock();
  // By position: 100 + 1 + 2 x 10 = 121, then 142 and 163. The first voice is over by then, so 4 +
  // 2 x 40 = 84 follows, then 5 and 6 from the second voice alone, and silence. Removing a voice
  // must not skip or cut short those behind it.
  std::vector<int16_t> expected = {121, 142, 163, 84, 5, 6, 0};
  EXPECT_EQ(std::vector<int16_t>(block.begin(), block.begin() + 7), expected);
}

// Gains and volume in 1/256 units; the 16-bit result wraps, it is not clipped.
TEST_F(ProgramTest, MixesAreScaledAndWrapInSixteenBits) {
  struct Case {
    int32_t gain, volume;
    int16_t sample;
    int16_t expected;
  };
  // Gain and volume are applied as two scalings that each drop their fraction: 32767 x 320 / 256
  // gives 40958, and that x 200 / 256 gives 31998, where one combined division would give 31999.
  // The value in between may exceed 16 bits; only the result wraps, as in 30000 x 4 = 120000,
  // which becomes 120000 - 131072 = -11072.
  const Case cases[] = {
      {320, 200, 32767, 31998},   {320, 200, -32768, -32000},
      {256, 0, 12345, 0},         {256, 0, -32768, 0},
      {1024, 256, 30000, -11072}, {1024, 256, -30000, 11072},
      {256, 128, -3, -2},         // arithmetic shifts round towards minus infinity
  };
  for (const Case& c : cases) {
    coprocStart();
    putSamples(kSamples, {c.sample});
    control().volume = c.volume;
    startVoice(kSamples, 1, c.gain);
    mixBlock();
    EXPECT_EQ(takeBlock()[0], c.expected) << c.gain << " x " << c.sample << " at volume " << c.volume;
  }
}

// A busy slot and a full table are both reported by returning false. The refused voice leaves the
// count at kMaxVoices.
TEST_F(ProgramTest, AMixWaitsForTheSlotAndAVoiceTableHoldsTwelve) {
  control().blockReady = 1;
  EXPECT_FALSE(mixBlock());
  control().blockReady = 0;
  EXPECT_TRUE(mixBlock());
  for (int i = 0; i < kMaxVoices; ++i) EXPECT_TRUE(startVoice(kSamples, 100, 256));
  EXPECT_FALSE(startVoice(kSamples, 100, 256));
  EXPECT_EQ(activeVoices(), kMaxVoices);
}

TEST_F(ProgramTest, MusicIsHeldBackUntilPlayedAndTheRingStaysUntouched) {
  EXPECT_TRUE(serviceStep()) << "a silent block right after start";
  EXPECT_FALSE(serviceStep()) << "nothing to do before the music is there";
  EXPECT_EQ(control().coprocReady, 0);
  uploadMusic(readFile(QUIBBO_TEST_STREAMS "/test_music.ogg"));
  runUntilIdle();
  EXPECT_EQ(control().coprocReady, 1);
  EXPECT_EQ(control().restartRequest, 0);
  EXPECT_TRUE(musicRingState().musicPrimed);
  EXPECT_GE(musicRingFill(), kMusicRingAhead);
  // Decoding stops at the first chunk that brings the fill to kMusicRingAhead, so it overshoots by
  // less than one chunk; the division by 2 turns bytes into samples.
  EXPECT_LT(musicRingFill(), kMusicRingAhead + kDecodeChunkBytes / 2);
  takeBlock();
  // This block is mixed with the ring already primed, so only musicOn being 0 keeps the music out
  // of it.
  runUntilIdle();
  EXPECT_EQ(takeBlock(), std::vector<int16_t>(kPcmBlockSamples, 0)) << "music off is silence";
  EXPECT_EQ(musicRingState().musicRead, 0u) << "and leaves the ring alone";
}

// With unity gains the blocks are the decoded stream itself: after its end
// (music off) and a new play request, what was left in the ring comes first,
// then the stream from its beginning, without a gap.
TEST_F(ProgramTest, MusicLoopsGapFreeWhenPlayedAgainAfterItsEnd) {
  std::vector<uint8_t> stream = readFile(QUIBBO_TEST_STREAMS "/test_effect.ogg");
  std::vector<int16_t> decoded = decodeAll(stream);
  // Also keeps the remainder in the final comparison from dividing by zero.
  ASSERT_GT(decoded.size(), 20000u);
  unityGains();
  uploadMusic(stream);
  runUntilIdle();
  // This block was mixed with music off and is silent; taking it first makes the recording start
  // with the stream's first sample.
  takeBlock();
  control().musicOn = 1;
  std::vector<int16_t> played;
  int ends = 0;
  while (played.size() < 3 * decoded.size() && !HasFailure()) {
    runUntilIdle();
    std::vector<int16_t> block = takeBlock();
    played.insert(played.end(), block.begin(), block.end());
    // The program clears musicOn itself at the end of the stream; setting it again is the new play
    // request.
    if (!control().musicOn) {
      ++ends;
      control().musicOn = 1;
    }
  }
  EXPECT_GE(ends, 2);
  for (size_t i = 0; i < 3 * decoded.size(); ++i)
    ASSERT_EQ(played[i], decoded[i % decoded.size()]) << "sample " << i;
}

TEST_F(ProgramTest, ARestartKeepsTheSamplesWaitingInTheRing) {
  uploadMusic(readFile(QUIBBO_TEST_STREAMS "/test_music.ogg"));
  unityGains();
  runUntilIdle();
  takeBlock();
  control().musicOn = 1;
  runUntilIdle();
  takeBlock();
  // Fills the slot again, so one block is already mixed when the restart is requested, and
  // musicRead points to the start of the one after it.
  runUntilIdle();
  // The next block would start at musicRead; remember what is waiting there.
  uint32_t read = musicRingState().musicRead;
  std::vector<int16_t> waiting;
  // The waiting samples may run over the ring's end, so each index is reduced by
  // kMusicRingSamples.
  for (uint32_t i = 0; i < 5000; ++i)
    waiting.push_back(reinterpret_cast<int16_t*>(at(kWindowMusicRing))[(read + i) % kMusicRingSamples]);
  control().restartRequest = 1;
  runUntilIdle();
  EXPECT_EQ(control().restartRequest, 0);
  std::vector<int16_t> block = takeBlock();  // mixed before the restart was seen
  runUntilIdle();
  block = takeBlock();
  EXPECT_EQ(std::vector<int16_t>(block.begin(), block.begin() + 5000), waiting);
}

// The decoder's long set-up of a new stream (all codebooks, inside the first
// decode) calls back after each codebook, and a free block slot is filled.
TEST_F(ProgramTest, TheDecoderMixesWhileItPreparesAStream) {
  std::vector<uint8_t> stream = readFile(QUIBBO_TEST_STREAMS "/test_music.ogg");
  put(kWindowMusic, stream.data(), stream.size());
  streamOpen(kWindowMusic, static_cast<uint32_t>(stream.size()), kWindowMusicDecodeBuffer,
             kWindowMusicDecodeBufferBytes);
  // An empty slot is the condition for a mix. Nothing but decodeStep runs before the check, so a
  // set flag can only come from its call-back.
  control().blockReady = 0;
  ASSERT_GT(decodeStep(), 0u);
  EXPECT_EQ(control().blockReady, 1) << "a block was mixed during the set-up";
  control().blockReady = 0;
  sinkReset(kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
  ASSERT_GT(decodeStep(), 0u);
  EXPECT_EQ(control().blockReady, 0) << "later decodes do not call back";
}

// Fills one entry of the effect table at a time. addEffect leaves effectCount alone, so each test
// sets it as well.
class EffectTest : public ProgramTest {
 protected:
  void addEffect(int slot, uint32_t address, const std::vector<uint8_t>& stream, int32_t gain) {
    put(address, stream.data(), stream.size());
    control().effectAddress[slot] = static_cast<int32_t>(address);
    control().effectLength[slot] = static_cast<int32_t>(stream.size());
    control().effectGain[slot] = gain;
  }
};

TEST_F(EffectTest, EffectsAreDecodedFirstAndPlayWhenTriggered) {
  std::vector<uint8_t> stream = readFile(QUIBBO_TEST_STREAMS "/test_effect.ogg");
  std::vector<int16_t> decoded = decodeAll(stream);
  addEffect(0, 0x680000, stream, 256);
  control().effectCount = 1;
  control().streamReady = 1;  // no music: a zero-length stream
  unityGains();
  // A trigger for an effect that is not decoded yet is consumed, not kept for later: the flag is
  // cleared and no voice starts.
  control().effectTrigger[0] = 1;  // too early: nothing decoded yet
  serviceStep();
  EXPECT_EQ(control().effectTrigger[0], 0);
  EXPECT_EQ(activeVoices(), 0);
  EXPECT_EQ(control().coprocReady, 0) << "effects come before the music path";
  runUntilIdle();
  EXPECT_EQ(control().coprocReady, 1);
  takeBlock();

  // The flags are all set before a single pass. Only slot 0 has a decoded effect; slot 1 lies
  // beyond effectCount, and 7 to 9 lie beyond the seven buffers.
  for (int slot : {7, 8, 9, 1, 0}) control().effectTrigger[slot] = 1;
  serviceStep();
  EXPECT_EQ(activeVoices(), 1) << "slots without a buffer and undecoded effects stay silent";
  for (int slot = 0; slot < kEffectSlots; ++slot) EXPECT_EQ(control().effectTrigger[slot], 0);
  std::vector<int16_t> played = takeBlock();
  // Three blocks in all must outlast the effect, so that the comparison also covers the silence
  // behind it.
  for (int block = 0; block < 2; ++block) {
    serviceStep();
    std::vector<int16_t> next = takeBlock();
    played.insert(played.end(), next.begin(), next.end());
  }
  ASSERT_GT(played.size(), decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(played[i], decoded[i]) << i;
  for (size_t i = decoded.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
}

TEST_F(EffectTest, AnEffectLongerThanItsBufferIsCutAtTheBuffer) {
  std::vector<uint8_t> longStream = readFile(QUIBBO_TEST_STREAMS "/test_music.ogg");
  std::vector<uint8_t> shortStream = readFile(QUIBBO_TEST_STREAMS "/test_effect.ogg");
  // The short effects take the first five slots, so the long one goes to buffer 5 and would run
  // into the marked buffer 6 if it were not cut.
  for (int slot = 0; slot < 5; ++slot) addEffect(slot, 0x700000 + slot * 0x20000, shortStream, 0);
  addEffect(5, 0x800000, longStream, 256);  // 54,000 bytes of room for a 6 s stream
  control().effectCount = 9;                // only seven buffers exist
  // Slot 6 is within effectCount but has length 0, so its own decode has nothing to write here
  // either.
  std::memset(at(kEffectBufferStart[6]), 0x77, 8192);
  std::memset(at(kEffectBufferStart[6] + 8192), 0, 8);
  runUntilIdle();
  for (int i = 0; i < 8192; ++i) ASSERT_EQ(at(kEffectBufferStart[6])[i], 0x77) << i;
  EXPECT_EQ(control().coprocReady, 0) << "no music yet";
  control().effectTrigger[5] = 1;
  unityGains();
  takeBlock();
  serviceStep();
  std::vector<int16_t> block = takeBlock();
  // The second block mixed since the trigger; the voice must be over by its end.
  serviceStep();
  EXPECT_EQ(activeVoices(), 0) << "the voice ended within the buffer's 27,000 samples";
}

TEST_F(ProgramTest, MessagesAreRecordsInTheRing) {
  MessageRing& ring = control().messages;
  // Near the end of the 1,000 data bytes, so the six-byte record is split: three bytes at 997 to
  // 999, three at 0 to 2, next index 3.
  ring.writeIndex = 997;
  sendNumber(-1);
  EXPECT_EQ(ring.writeIndex, 3);
  // A record is a type byte, a length byte and the payload: type 1 with four bytes for a number,
  // type 0 with the characters, without a terminating zero, for a text.
  const uint8_t number[] = {1, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ring.data[(997 + i) % 1000], number[i]) << i;
  sendText("940 up");
  EXPECT_EQ(ring.writeIndex, 11);
  // The literal is in two parts because a hex escape takes in all hex digits that follow; in one
  // piece, 940 would become part of the length byte.
  const char text[] = "\x00\x06" "940 up";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ring.data[3 + i], static_cast<uint8_t>(text[i])) << i;
  ring.writeIndex = 5000;  // a damaged index starts over rather than writing elsewhere
  sendNumber(0x01020304);
  // The record starts at index 0 and takes six bytes.
  EXPECT_EQ(ring.writeIndex, 6);
}

}  // namespace
