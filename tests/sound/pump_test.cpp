// The per-frame pump and the volume steps, against the scripted seam: the
// test decides what each write to the sound device takes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/audio_output.h"
#include "tests/sound/fake_seam.h"

namespace {

constexpr int kBlockBytes = kPcmBlockSamples * 2;
constexpr int kRingBytes = 262144;

int16_t blockSample(int block, int i) { return static_cast<int16_t>(block * 1000 + i + 1); }

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetFakeSeam();
    soundInit();
    control().musicOn = 1;
    clearLog();
  }
  void TearDown() override { soundShutdown(); }

  static SoundControlBlock& control() { return fakeControlBlock(); }
  static void clearLog() {
    fakeSeam().log.clear();
    fakeSeam().written.clear();
  }
  // The co-processor hands over block number `block`.
  void offerBlock(int block) {
    for (int i = 0; i < kPcmBlockSamples; ++i) control().pcmBlock[i] = blockSample(block, i);
    control().blockReady = 1;
  }
  // One pump in which the device's writes take these many bytes.
  int pump(std::initializer_list<int> takes) {
    fakeSeam().writeTakes.assign(takes);
    return soundPump();
  }
  std::vector<uint32_t> offered() const {
    std::vector<uint32_t> lengths;
    for (const CallRecord& r : fakeSeam().log)
      if (r.call == Call::Write) lengths.push_back(r.a);
    return lengths;
  }
  static int16_t writtenSample(size_t write, size_t sample) {
    int16_t v;
    std::memcpy(&v, fakeSeam().written.at(write).data() + 2 * sample, 2);
    return v;
  }
  // Eight blocks in, the device taking exactly each of the first seven and
  // all but 100 samples of the eighth: the read position ends at
  // 131,072 - 100 with 100 samples (the end of block 8) waiting.
  void bringReadPositionTo100BeforeTheEnd() {
    for (int block = 1; block <= 8; ++block) {
      offerBlock(block);
      pump({block < 8 ? kBlockBytes : kBlockBytes - 200});
    }
    clearLog();
  }
};

TEST_F(PumpTest, TakesABlockOnlyWhenReadyIsExactlyOne) {
  for (int32_t ready : {0, 2, -1, 0x100, 1}) {
    SetUp();
    offerBlock(1);
    control().blockReady = ready;
    int written = pump({4096});
    bool taken = ready == 1;
    EXPECT_EQ(control().blockReady, taken ? 0 : ready) << ready;
    EXPECT_EQ(written, taken ? 4096 : 0) << ready;
    EXPECT_EQ(offered().size(), taken ? 1u : 0u) << ready << ": nothing to write without a block";
    TearDown();
  }
}

TEST_F(PumpTest, ABlockIsTakenWhileAtMost65536SamplesWait) {
  struct Step {
    int takes;  // bytes the device takes in this pump
    bool taken;
    const char* fill;  // samples waiting after the step
  };
  const Step steps[] = {
      {0, true, "16384"},  {0, true, "32768"}, {0, true, "49152"}, {0, true, "65536"},
      {0, true, "81920: taken at exactly 65536"},
      {32766, false, "65537"},
      {0, false, "65537: left for later"},
      {2, false, "65536"},
      {0, true, "81920"},
  };
  int block = 0;
  for (const Step& s : steps) {
    if (control().blockReady == 0) offerBlock(++block);
    pump({s.takes});
    EXPECT_EQ(control().blockReady == 0, s.taken) << "fill " << s.fill;
  }
}

TEST_F(PumpTest, WritesFromTheReadPositionToTheEndThenFromTheStartOnlyWhenTheFirstSpanWentWhole) {
  struct Case {
    const char* what;
    std::initializer_list<int> takes;
    std::vector<uint32_t> offered;
    int result;
  };
  const Case cases[] = {
      {"first span whole: the rest of the ring from index 0", {200, 1000}, {200, kRingBytes - 200}, 1200},
      {"first span in part: no second write", {198}, {200}, 198},
      {"device full", {0}, {200}, 0},
      {"write failed", {-1}, {200}, 0},
      {"second write failed", {200, -1}, {200, kRingBytes - 200}, 200},
  };
  for (const Case& c : cases) {
    SetUp();
    bringReadPositionTo100BeforeTheEnd();
    EXPECT_EQ(pump(c.takes), c.result) << c.what;
    EXPECT_EQ(offered(), c.offered) << c.what;
    // The first span is the end of block 8; the second starts at ring index
    // 0, which holds (stale) block 1.
    EXPECT_EQ(writtenSample(0, 0), blockSample(8, kPcmBlockSamples - 100)) << c.what;
    EXPECT_EQ(writtenSample(0, 99), blockSample(8, kPcmBlockSamples - 1)) << c.what;
    if (c.offered.size() == 2) {
      EXPECT_EQ(writtenSample(1, 0), blockSample(1, 0)) << c.what;
    }
    TearDown();
  }
}

TEST_F(PumpTest, NothingTakenChangesNothingAndAnOverdrawnFillWaitsForBlocks) {
  bringReadPositionTo100BeforeTheEnd();
  pump({0});
  pump({200, 1000});  // the same span again, as nothing was taken
  EXPECT_EQ(offered(), (std::vector<uint32_t>{200, 200, kRingBytes - 200}));
  EXPECT_EQ(fakeSeam().written[0], fakeSeam().written[1]);

  // 100 samples were waiting and 600 went out: the fill is -500, so the next
  // pump writes nothing, and one more block brings it back above zero.
  clearLog();
  EXPECT_EQ(pump({4096}), 0);
  EXPECT_TRUE(offered().empty());
  offerBlock(9);
  EXPECT_EQ(pump({4096}), 4096);
  EXPECT_EQ(offered(), (std::vector<uint32_t>{kRingBytes - 1000}));
  EXPECT_EQ(writtenSample(0, 0), blockSample(9, 500)) << "from where the device stopped";
}

TEST_F(PumpTest, WhileTheMusicIsOffEveryByteWrittenIsZero) {
  for (int32_t musicOn : {0, 1}) {
    SetUp();
    bringReadPositionTo100BeforeTheEnd();
    offerBlock(9);
    control().musicOn = musicOn;
    pump({200, 40000});
    ASSERT_EQ(offered().size(), 2u);
    int nonZero = 0;
    for (const auto& bytes : fakeSeam().written)
      for (uint8_t b : bytes) nonZero += b != 0;
    if (musicOn) {
      EXPECT_GT(nonZero, 0);
    } else {
      EXPECT_EQ(nonZero, 0) << "both spans silenced";
    }
    TearDown();
  }
}

TEST_F(PumpTest, VolumeStepsByEightBetweenZeroAnd200) {
  struct Case {
    int32_t before;
    bool up;
    int32_t after;
  };
  const Case cases[] = {
      {200, true, 200}, {192, true, 200}, {0, true, 8},
      {200, false, 192}, {8, false, 0}, {7, false, 0}, {0, false, 0},
  };
  for (const Case& c : cases) {
    control().volume = c.before;
    if (c.up) soundVolumeUp();
    else soundVolumeDown();
    EXPECT_EQ(control().volume, c.after) << c.before << (c.up ? " up" : " down");
  }
  // From full to silent in 25 steps through {192, ..., 8, 0}.
  control().volume = 200;
  for (int step = 1; step <= 25; ++step) {
    soundVolumeDown();
    EXPECT_EQ(control().volume, 200 - 8 * step);
  }
}

}  // namespace
