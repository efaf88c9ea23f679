// The sound set-up, the co-processor link and its requests, against the
// scripted seam: every device call, register write and window store in order.
#include <gtest/gtest.h>

#include <cstring>
#include <linux/soundcard.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

#include "platform/register_map.h"
#include "sound/audio_output.h"
#include "sound/coproc_link.h"
#include "sound/embedded_assets.h"
#include "tests/sound/fake_seam.h"

namespace {

constexpr uint32_t kControl = kWindowControlBlock;
constexpr uint32_t kPcm = kControl + offsetof(SoundControlBlock, pcmBlock);
constexpr uint32_t kPcmEnd = kPcm + kPcmBlockSamples * 2;

CallRecord reg(uint32_t offset, uint32_t value) { return {Call::Register, offset, value}; }
CallRecord store(uint32_t controlOffset, uint32_t value) { return {Call::Store, kControl + controlOffset, value}; }

std::vector<CallRecord>& log() { return fakeSeam().log; }

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { resetFakeSeam(); }
  void TearDown() override {
    stopRecordingWindowStores();
    soundShutdown();
  }
  // Sound set up with the device open; the log starts empty.
  void startSound() {
    soundInit();
    log().clear();
  }
  void watchControlBlock() { recordWindowStores(kControl, kControlBlockBytes); }
};

TEST_F(LinkTest, SetUpConfiguresTheDeviceInitialisesTheBlockThenStartsTheCoprocessor) {
  fakeSeam().clockEnable = 0x0401;  // the display's clock on, the co-processor's running
  std::memset(&fakeControlBlock(), 0xA5, kControlBlockBytes);
  // The fields' page and the message indices' page; the block in between is
  // seen where it meets them (each store traps, so the whole block is slow).
  recordWindowStores(kControl, offsetof(SoundControlBlock, pcmBlock));
  recordWindowStores(kControl + kControlBlockBytes - 8, 8);
  recordWindowStores(kWindowProgram, kCoprocImageLength);
  soundInit();
  stopRecordingWindowStores();

  // The block clear and the image copy, checked apart from the rest.
  std::vector<CallRecord> calls;
  std::vector<uint32_t> cleared, copied;
  size_t clearAt = 0, copyAt = 0;
  for (const CallRecord& r : log()) {
    if (r.call == Call::Store && r.a >= kPcm && r.a < kPcmEnd) {
      if (cleared.empty()) clearAt = calls.size();
      cleared.push_back(r.a);
    } else if (r.call == Call::Store && r.a < kCoprocImageLength) {
      if (copied.empty()) copyAt = calls.size();
      copied.push_back(r.a);
    } else {
      calls.push_back(r);
    }
  }
  const std::vector<CallRecord> expected = {
      reg(regs::kCoprocReset, 0x83), reg(regs::kClockEnable, 0x0400),
      {Call::Mmap, 0x03000000, 0xF80000},
      {Call::Open, 7},
      {Call::Ioctl, static_cast<uint32_t>(SNDCTL_DSP_SPEED), 44100},
      {Call::Ioctl, static_cast<uint32_t>(SNDCTL_DSP_SETFMT), 16},
      {Call::Ioctl, static_cast<uint32_t>(SNDCTL_DSP_STEREO), 1},
      {Call::Ioctl, static_cast<uint32_t>(SNDCTL_DSP_SETFRAGMENT), 0x2000d},
      {Call::Ioctl, static_cast<uint32_t>(SNDCTL_DSP_GETOSPACE), 0},
      {Call::Ioctl, static_cast<uint32_t>(FIONBIO), 1},
      store(0x84BC, 0), store(0x84B8, 0), store(0x14, 200), store(0x10, 1), store(0x00, 0),
      store(0x04, 0), store(0x0C, 0), store(0x08, 0), store(0x18, 0),
      store(0x1C, 0), store(0x20, 0), store(0x24, 0), store(0x28, 0), store(0x2C, 0),
      store(0x30, 0), store(0x34, 0), store(0x38, 0), store(0x3C, 0), store(0x40, 0),
      store(0x4C, 320), store(0x44, 0x700000), store(0x48, 0), store(0x50, 0), store(0xCC, 0),
      // the co-processor is loaded and started
      reg(regs::kCoprocReset, 0x83), reg(regs::kClockEnable, 0x0400),
      reg(0x3B46, 0xFFFF), reg(0x3B40, 0), reg(0x3B42, 0), reg(0x3B44, 0xFFFF),
      reg(regs::kCoprocReset, 0x03), reg(regs::kClockEnable, 0x0401),
      {Call::Usleep, 10000},
      {Call::Usleep, 10000},
  };
  EXPECT_EQ(calls, expected);

  // One store per sample, in order, right after blockReady.
  ASSERT_FALSE(cleared.empty());
  EXPECT_EQ(cleared.front(), kPcm);
  EXPECT_EQ(cleared.back(), kPcmEnd - 2);
  for (size_t i = 1; i < cleared.size(); ++i) ASSERT_LT(cleared[i - 1], cleared[i]) << i;
  EXPECT_EQ(clearAt, 34u);
  for (int16_t sample : fakeControlBlock().pcmBlock) ASSERT_EQ(sample, 0);

  EXPECT_EQ(copied, (std::vector<uint32_t>{0, 1, 2, 3, 4})) << "byte by byte";
  EXPECT_EQ(copyAt, 40u) << "while the co-processor is held, after the bus set-up";
  EXPECT_EQ(std::memcmp(fakeSeam().window, kCoprocImage, kCoprocImageLength), 0);
}

TEST_F(LinkTest, ResetAndClockRegisters) {
  struct Case {
    const char* what;
    void (*operation)();
    uint16_t clockBefore;
    std::vector<CallRecord> writes;
  };
  const Case cases[] = {
      {"hold", [] { coprocSetReset(true); }, 0, {reg(0x3B48, 0x83)}},
      {"release", [] { coprocSetReset(false); }, 0, {reg(0x3B48, 0x03)}},
      {"clock on keeps the other bits", [] { coprocSetClock(true); }, 0xFFFE, {reg(0x0904, 0xFFFF)}},
      {"clock off keeps the other bits", [] { coprocSetClock(false); }, 0xFFFF, {reg(0x0904, 0xFFFE)}},
      {"clock on when on", [] { coprocSetClock(true); }, 0x0401, {reg(0x0904, 0x0401)}},
      {"halt: reset first, then the clock", coprocHalt, 0x0401, {reg(0x3B48, 0x83), reg(0x0904, 0x0400)}},
  };
  for (const Case& c : cases) {
    resetFakeSeam();
    fakeSeam().clockEnable = c.clockBefore;
    c.operation();
    EXPECT_EQ(log(), c.writes) << c.what;
  }
}

TEST_F(LinkTest, MusicIsCopiedBetweenTheReadyFlagsAndTheRestartIsRequestedLast) {
  struct Case {
    int32_t musicAddress;
    bool copied;
  };
  const Case cases[] = {
      {kWindowMusic, true},
      {0x800000, true},                // wherever the block says
      {kWindowSize - 3, false},        // would run past the window: nothing is written
      {-16, false},
  };
  for (const Case& c : cases) {
    resetFakeSeam();
    startSound();
    fakeControlBlock().musicAddress = c.musicAddress;
    log().clear();
    watchControlBlock();
    if (c.copied) recordWindowStores(static_cast<uint32_t>(c.musicAddress), kMusicStreamLength);
    soundUploadMusic();
    stopRecordingWindowStores();

    std::vector<CallRecord> expected;
    if (c.copied) {
      expected.push_back(store(0x0C, 0));
      for (uint32_t i = 0; i < kMusicStreamLength; ++i)
        expected.push_back({Call::Store, static_cast<uint32_t>(c.musicAddress) + i, 0});
      expected.push_back(store(0x0C, 1));
      expected.push_back(store(0x48, kMusicStreamLength));
      expected.push_back(store(0x08, 1));
    }
    // The copy's words depend on neighbouring bytes; compare them by address.
    std::vector<CallRecord> got = log();
    for (CallRecord& r : got)
      if (r.a >= static_cast<uint32_t>(c.musicAddress) && r.a < c.musicAddress + kMusicStreamLength) r.b = 0;
    EXPECT_EQ(got, expected) << std::hex << c.musicAddress;
    if (c.copied) {
      EXPECT_EQ(std::memcmp(fakeSeam().window + c.musicAddress, kMusicStream, kMusicStreamLength), 0);
    }
  }
}

TEST_F(LinkTest, RequestsWriteOnlyTheirFields) {
  struct Case {
    const char* what;
    void (*request)();
    std::vector<CallRecord> stores;
  };
  const Case cases[] = {
      {"play", soundPlay, {store(0x04, 1)}},
      {"stop: restart requested before the music goes off", soundStop, {store(0x08, 1), store(0x04, 0)}},
      {"restart", soundRestart, {store(0x08, 1)}},
      {"effects off", soundEffectsOff, {store(0x10, 0)}},
      {"effects on", soundEffectsOn, {store(0x10, 1)}},
  };
  for (const Case& c : cases) {
    resetFakeSeam();
    startSound();
    watchControlBlock();
    c.request();
    stopRecordingWindowStores();
    EXPECT_EQ(log(), c.stores) << c.what;
  }
}

TEST_F(LinkTest, ReadyOnlyWhenTheCoprocessorSaysExactlyOne) {
  startSound();
  const std::pair<int32_t, bool> cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
  for (auto [value, ready] : cases) {
    fakeControlBlock().coprocReady = value;
    EXPECT_EQ(soundIsReady(), ready) << value;
  }
}

// Without the device, or without the window, the game runs silent: the
// co-processor stays halted and nothing in the window is touched.
TEST_F(LinkTest, WithoutDeviceOrWindowSoundStaysOffAndTheWindowUntouched) {
  struct Case {
    const char* what;
    int descriptor;
    bool windowFails;
    std::vector<CallRecord> setUp;
    std::vector<CallRecord> shutdown;
  };
  const CallRecord halt[] = {reg(0x3B48, 0x83), reg(0x0904, 0x0400)};
  const CallRecord map = {Call::Mmap, 0x03000000, 0xF80000};
  const Case cases[] = {
      {"device refused", -1, false,
       {halt[0], halt[1], map, {Call::Open, static_cast<uint32_t>(-1)}, {Call::Usleep, 10000}},
       {halt[0], halt[1], {Call::Usleep, 100000}, {Call::Munmap, 0, 0xF80000}}},
      {"descriptor 0 counts as refused", 0, false,
       {halt[0], halt[1], map, {Call::Open, 0}, {Call::Usleep, 10000}},
       {halt[0], halt[1], {Call::Usleep, 100000}, {Call::Munmap, 0, 0xF80000}}},
      {"window not mapped", 7, true,
       {halt[0], halt[1], map, {Call::Usleep, 10000}},
       {halt[0], halt[1], {Call::Usleep, 100000}}},
  };
  for (const Case& c : cases) {
    resetFakeSeam();
    fakeSeam().dspDescriptor = c.descriptor;
    fakeSeam().windowMapFails = c.windowFails;
    fakeSeam().writeTakes = {4096, 4096};
    std::memset(&fakeControlBlock(), 0xA5, kControlBlockBytes);
    fakeControlBlock().blockReady = 1;
    watchControlBlock();
    recordWindowStores(kWindowProgram, 4096);
    recordWindowStores(kWindowMusic, 4096);

    soundInit();
    EXPECT_EQ(log(), c.setUp) << c.what;
    log().clear();
    soundUploadMusic();
    soundPlay();
    soundStop();
    soundVolumeUp();
    soundVolumeDown();
    EXPECT_EQ(soundPump(), 0) << c.what;
    EXPECT_EQ(soundDrainMessages(), 0) << c.what;
    EXPECT_FALSE(soundIsReady()) << c.what;
    EXPECT_TRUE(log().empty()) << c.what << ": " << log().size() << " calls or stores";
    soundShutdown();
    EXPECT_EQ(log(), c.shutdown) << c.what;
    stopRecordingWindowStores();
  }
}

TEST_F(LinkTest, ShutdownHaltsThenClosesThenUnmaps) {
  startSound();
  soundShutdown();
  const std::vector<CallRecord> expected = {
      reg(0x3B48, 0x83), reg(0x0904, 0x0400), {Call::Close, 7}, {Call::Usleep, 100000},
      {Call::Munmap, 0, 0xF80000}};
  EXPECT_EQ(log(), expected);
}

// The co-processor's side of the message channel, as the contract describes
// it: record bytes from writeIndex on, then the new writeIndex.
void sendBytes(const std::vector<uint8_t>& bytes) {
  MessageRing& ring = fakeControlBlock().messages;
  int32_t at = ring.writeIndex;
  for (uint8_t b : bytes) {
    ring.data[at] = b;
    at = (at + 1) % kMessageRingBytes;
  }
  ring.writeIndex = at;
}

std::vector<uint8_t> textRecord(const std::string& text) {
  std::vector<uint8_t> bytes(text.size() + 2);
  bytes[0] = kMessageKindText;
  bytes[1] = static_cast<uint8_t>(text.size());
  std::memcpy(bytes.data() + 2, text.data(), text.size());
  return bytes;
}

std::vector<uint8_t> numberRecord(uint32_t v) {
  return {kMessageKindNumber, 4, static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Drains until the channel says it is empty; returns everything printed.
std::string drainAll(int* calls = nullptr) {
  testing::internal::CaptureStdout();
  int n = 1;
  while (soundDrainMessages() == 1) ++n;
  if (calls) *calls = n;
  return testing::internal::GetCapturedStdout();
}

TEST_F(LinkTest, MessagesArePrintedOneRecordPerDrain) {
  struct Case {
    const char* what;
    int32_t start;  // where the writer begins
    std::vector<std::vector<uint8_t>> records;
    std::string printed;
  };
  const Case cases[] = {
      {"minus one", 0, {numberRecord(0xFFFFFFFFu)}, "940: -1 0xffffffff\n"},
      {"text then number", 0, {textRecord("hello"), numberRecord(0x1234)}, "940: hello\n940: 4660 0x1234\n"},
      {"wrapping from 999 to 0", 997, {textRecord("wrap"), numberRecord(0x80000000u)},
       "940: wrap\n940: -2147483648 0x80000000\n"},
      {"an unknown kind is skipped after its length", 0, {{7, 3}, textRecord("ok")}, "940: ok\n"},
      {"a number cut short prints nothing", 0, {{1, 4, 0x12, 0x34}}, ""},
      {"a text cut short prints what is there", 0, {{0, 9, 'a', 'b', 'c'}}, "940: abc\n"},
      {"a kind alone", 0, {{0}}, ""},
  };
  for (const Case& c : cases) {
    resetFakeSeam();
    startSound();
    MessageRing& ring = fakeControlBlock().messages;
    ring.readIndex = c.start;
    ring.writeIndex = c.start;
    for (const auto& record : c.records) sendBytes(record);
    int drains = 0;
    EXPECT_EQ(drainAll(&drains), c.printed) << c.what;
    EXPECT_EQ(ring.readIndex, ring.writeIndex) << c.what;
    EXPECT_EQ(drains, static_cast<int>(c.records.size())) << c.what;
  }
}

TEST_F(LinkTest, ATextOfThreeHundredCharactersIsCutToFortyFourAndTheRestMisread) {
  startSound();
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
  sendBytes(textRecord(text));  // the length byte holds 300 mod 256 = 44

  testing::internal::CaptureStdout();
  EXPECT_EQ(soundDrainMessages(), 1) << "256 characters are left over";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "940: " + text.substr(0, 44) + "\n");
  // The leftover letters read as records of unknown kind: nothing is printed
  // and the reader still reaches the writer.
  EXPECT_EQ(drainAll(), "");
  EXPECT_EQ(fakeControlBlock().messages.readIndex, fakeControlBlock().messages.writeIndex);
}

}  // namespace
