#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/machine/console.h"
#include "console/machine/devices.h"
#include "platform/os.h"
#include "platform/register_map.h"

namespace {

// Paths of everything this process has open, from /proc/self/fd.
std::string openFilesOfProcess() {
  std::string all;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) {
    char target[512] = {};
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink writes no terminator: the zeroed buffer and the byte held back keep target a valid
    // string. Entries that are not links, "." and "..", fail here and are skipped.
    if (readlink(link.c_str(), target, sizeof target - 1) > 0) all += std::string(target) + "\n";
  }
  closedir(dir);
  return all;
}

TEST(SimulatedDevices, EveryDevicePathIsServedByTheConsoleAndNothingRealIsOpened) {
  consolePowerOn(ConsoleConfig{});
  const char* const devices[] = {"/dev/fb0", "/dev/fb1", "/dev/mem", "/dev/dsp"};
  for (const char* path : devices) {
    EXPECT_TRUE(isSimulatedDevice(path)) << path;
    int fd = os::open(path, O_RDWR);
    ASSERT_GE(fd, 1000) << path << " got a descriptor outside the console's range";
    // Looked up before the close, since a device opened for real would leave the list with it.
    EXPECT_EQ(openFilesOfProcess().find(path), std::string::npos) << path << " opened for real";
    EXPECT_EQ(os::close(fd), 0);
  }
  // Anything else is refused without reaching the host's file system.
  const char* const others[] = {"/dev/null", "/dev/fb2", "/etc/passwd", "/dev/mem/../fb0"};
  for (const char* path : others) {
    // Cleared so that an ENOENT left by an earlier call cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(os::open(path, O_RDONLY), -1) << path;
    EXPECT_EQ(errno, ENOENT);
  }
  EXPECT_EQ(os::ioctl(0, FBIOGET_FSCREENINFO, nullptr), -1) << "real descriptors are not served";
  EXPECT_EQ(os::write(1, "x", 1), -1) << "not even standard output";
}

TEST(SimulatedDevices, MappingsLandInTheConsolesMemory) {
  consolePowerOn(ConsoleConfig{});
  int mem = os::open("/dev/mem", O_RDWR);
  void* registers = os::mmap(regs::kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, mem, regs::kBlockPhysical);
  EXPECT_EQ(registers, simRegisterBlock());
  void* window = os::mmap(0xF80000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0x03000000);
  EXPECT_EQ(window, consoleSharedWindow());
  // Outside the console's memory, or past the window's end: refused.
  EXPECT_EQ(os::mmap(0x1000, PROT_READ, MAP_SHARED, mem, 0x00000000), MAP_FAILED);
  // The window ends at 0x03000000 + 0xF80000 = 0x03F80000; this range starts 0x1000 below that and
  // runs to 0x03F81000.
  EXPECT_EQ(os::mmap(0x2000, PROT_READ, MAP_SHARED, mem, 0x03F7F000), MAP_FAILED);

  for (int i = 0; i < 2; ++i) {
    int fb = os::open(i ? "/dev/fb1" : "/dev/fb0", O_RDWR);
    fb_fix_screeninfo info{};
    ASSERT_EQ(os::ioctl(fb, FBIOGET_FSCREENINFO, &info), 0);
    EXPECT_EQ(info.smem_start, kFramebufferPhysical[i]);
    void* pixels = os::mmap(320 * 240 * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fb, 0);
    EXPECT_EQ(pixels, consolePhysical(kFramebufferPhysical[i], 320 * 240 * 2));
    // Two bytes more than the 153,600 mapped above is already too long.
    EXPECT_EQ(os::mmap(320 * 240 * 2 + 2, PROT_READ, MAP_SHARED, fb, 0), MAP_FAILED);
  }
}

TEST(SimulatedDevices, ExitToTheMenuIsRecordedAndPowersOff) {
  consolePowerOn(ConsoleConfig{});
  EXPECT_EQ(os::chdir("/usr/gp2x"), 0);
  EXPECT_STREQ(consoleDirectory(), "/usr/gp2x");
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run.
  EXPECT_EXIT(os::execMenu("/usr/gp2x/gp2xmenu"), testing::ExitedWithCode(0), "");
}

}  // namespace
