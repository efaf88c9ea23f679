// The simulated "/dev/dsp", reached through the OS seam as the game reaches it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "platform/os.h"
#include "tests/sound/wav_file.h"

namespace {

class DspTest : public ::testing::Test {
 protected:
  void SetUp() override {
    consolePowerOn(ConsoleConfig{});
    fd = os::open("/dev/dsp", O_WRONLY);
    ASSERT_GT(fd, 0);
    int on = 1;
    ASSERT_EQ(os::ioctl(fd, FIONBIO, &on), 0);
  }
  void TearDown() override {
    if (fd > 0) os::close(fd);
    std::string error;
    dspFinishCapture(error);
  }

  int freeBytes() {
    audio_buf_info info = {};
    EXPECT_EQ(os::ioctl(fd, SNDCTL_DSP_GETOSPACE, &info), 0);
    return info.bytes;
  }
  // Frames numbered from `first`: left = number, right = -number.
  static std::vector<int16_t> frames(int first, int count) {
    std::vector<int16_t> s;
    for (int i = 0; i < count; ++i) {
      s.push_back(static_cast<int16_t>(first + i));
      s.push_back(static_cast<int16_t>(-(first + i)));
    }
    return s;
  }
  ssize_t writeSamples(const std::vector<int16_t>& s) { return os::write(fd, s.data(), s.size() * 2); }

  int fd = 0;
};

TEST_F(DspTest, AnswersTheSetUpRequests) {
  struct Case {
    unsigned long request;
    int asked;
    int answered;
  };
  const Case cases[] = {
      {SNDCTL_DSP_SPEED, 44100, 44100},
      {SNDCTL_DSP_SPEED, 22050, 44100},  // the one rate there is
      {SNDCTL_DSP_SETFMT, AFMT_S16_LE, AFMT_S16_LE},
      {SNDCTL_DSP_SETFMT, AFMT_U8, AFMT_S16_LE},
      {SNDCTL_DSP_STEREO, 1, 1},
      {SNDCTL_DSP_SETFRAGMENT, 0x2000d, 0x2000d},
  };
  for (const Case& c : cases) {
    int value = c.asked;
    EXPECT_EQ(os::ioctl(fd, c.request, &value), 0) << c.request;
    EXPECT_EQ(value, c.answered) << c.request;
  }
  audio_buf_info info = {};
  ASSERT_EQ(os::ioctl(fd, SNDCTL_DSP_GETOSPACE, &info), 0);
  EXPECT_EQ(info.bytes, 16384);
  EXPECT_EQ(info.fragments, 2);
  EXPECT_EQ(info.fragstotal, 2);
  EXPECT_EQ(info.fragsize, 8192);
  int value = 0;
  EXPECT_EQ(os::ioctl(fd, SNDCTL_DSP_RESET, &value), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(DspTest, NonBlockingWritesTakeTheFreeSpaceWhichDrainsAt44100FramesASecond) {
  EXPECT_EQ(writeSamples(frames(0, 3000)), 12000);
  EXPECT_EQ(writeSamples(frames(3000, 3000)), 4384) << "only the free space";
  errno = 0;
  EXPECT_EQ(writeSamples(frames(0, 10)), -1);
  EXPECT_EQ(errno, EAGAIN);
  struct Step {
    uint64_t sleepUs;
    int freeBytes;
  };
  const Step steps[] = {
      {1000, 44 * 4},      // 44.1 frames in 1 ms: whole frames only
      {9000, 441 * 4},     // 10 ms
      {90000, 16384},      // the buffer has run dry
  };
  for (const Step& s : steps) {
    clockSleep(s.sleepUs);
    EXPECT_EQ(freeBytes(), s.freeBytes) << "after " << clockNanoseconds() / 1000 << " us";
  }
}

TEST_F(DspTest, CapturesWhatWasPlayedAndSilenceWhenItRunsDry) {
  std::string path = ::testing::TempDir() + "dsp_capture.wav", error;
  ASSERT_TRUE(dspStartCapture(path, error)) << error;
  clockSleep(5000);  // nothing written yet: nothing plays, no underrun
  ASSERT_EQ(writeSamples(frames(1, 1000)), 4000);
  clockSleep(30000);  // 1,323 frames are due: 1,000 queued, 323 missing
  ASSERT_EQ(writeSamples(frames(1001, 500)), 2000);
  clockSleep(20000);  // 882 due: 500 queued, 382 missing
  os::close(fd);
  fd = 0;
  ASSERT_TRUE(dspFinishCapture(error)) << error;

  DspStats stats = dspStats();
  EXPECT_EQ(stats.bytesWritten, 6000u);
  EXPECT_EQ(stats.underruns, 2u);
  EXPECT_EQ(stats.underrunFrames, 323u + 382u);
  EXPECT_EQ(stats.framesDrained, 1323u + 882u);

  WavFile wav;
  ASSERT_TRUE(readWav(path, wav, error)) << error;
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 16);
  std::vector<int16_t> expected = frames(1, 1000);
  expected.resize(expected.size() + 2 * 323, 0);
  std::vector<int16_t> second = frames(1001, 500);
  expected.insert(expected.end(), second.begin(), second.end());
  expected.resize(expected.size() + 2 * 382, 0);
  EXPECT_EQ(wav.samples, expected);
  std::remove(path.c_str());
}

TEST_F(DspTest, ABlockingWriteWaitsOnTheClockForRoom) {
  int off = 0;
  ASSERT_EQ(os::ioctl(fd, FIONBIO, &off), 0);
  uint64_t before = clockNanoseconds();
  EXPECT_EQ(writeSamples(frames(0, 8192)), 32768);
  // 4,096 frames had to play first: 92.9 ms at 44,100 Hz.
  uint64_t waited = clockNanoseconds() - before;
  EXPECT_GE(waited, 92879000u);
  EXPECT_LT(waited, 92879000u + 1000000u);
  EXPECT_EQ(dspStats().underruns, 0u);
}

TEST_F(DspTest, ClosingCutsOffWhatIsQueuedAndOnlyOneOpenAtATime) {
  errno = 0;
  EXPECT_LT(os::open("/dev/dsp", O_WRONLY), 0);
  EXPECT_EQ(errno, EBUSY);
  ASSERT_EQ(writeSamples(frames(0, 2000)), 8000);
  clockSleep(10000);
  os::close(fd);
  fd = 0;
  clockSleep(100000);
  EXPECT_EQ(dspStats().framesDrained, 441u);
  EXPECT_EQ(dspStats().underruns, 0u);
  fd = os::open("/dev/dsp", O_WRONLY);
  EXPECT_GT(fd, 0) << "free again after close";
}

}  // namespace
