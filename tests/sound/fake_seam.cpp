#include "tests/sound/fake_seam.h"

#include <cerrno>
#include <cstring>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include "platform/display.h"
#include "platform/mmio.h"
#include "platform/os.h"
#include "platform/register_map.h"
#include "sound/embedded_assets.h"
#include "tests/sound/store_recorder.h"

// The program's built-in data, small and recognisable.
alignas(4) const uint8_t kCoprocImage[] = {0xE5, 0x9F, 0xF0, 0x18, 0x42};
const uint32_t kCoprocImageLength = sizeof kCoprocImage;
alignas(4) const uint8_t kMusicStream[] = {'O', 'g', 'g', 'S', 0, 2, 7};
const uint32_t kMusicStreamLength = sizeof kMusicStream;

namespace {

constexpr int kMemDescriptor = 3;
uint8_t registerBlock[regs::kBlockSize];

FakeSeam& seam() {
  static FakeSeam instance;
  return instance;
}

void log(Call call, uint32_t a, uint32_t b = 0) { seam().log.push_back({call, a, b}); }

void logStore(uintptr_t address) {
  uintptr_t offset = address - reinterpret_cast<uintptr_t>(seam().window);
  uint32_t word;
  std::memcpy(&word, seam().window + (offset & ~uintptr_t{3}), 4);
  log(Call::Store, static_cast<uint32_t>(offset), word);
}

}  // namespace

FakeSeam& fakeSeam() { return seam(); }

void resetFakeSeam() {
  FakeSeam& s = seam();
  uint8_t* window = s.window;
  if (!window) {
    void* p = ::mmap(nullptr, kWindowSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    window = static_cast<uint8_t*>(p);
  }
  stopRecordingStores();
  s = FakeSeam();
  s.window = window;
  std::memset(window, 0, kWindowSize);
  s.log.reserve(1 << 16);
  std::memset(registerBlock, 0, sizeof registerBlock);
}

SoundControlBlock& fakeControlBlock() {
  return *reinterpret_cast<SoundControlBlock*>(seam().window + kWindowControlBlock);
}

void recordWindowStores(uint32_t offset, uint32_t length) {
  recordStores(seam().window + offset, length, logStore);
}

void stopRecordingWindowStores() { stopRecordingStores(); }

void* displayRegisters() { return registerBlock; }
int displayMemDescriptor() { return kMemDescriptor; }

uint8_t regRead8(void*, uint32_t offset) { return registerBlock[offset]; }
uint16_t regRead16(void*, uint32_t offset) {
  return offset == regs::kClockEnable ? seam().clockEnable : 0;
}
uint32_t regRead32(void*, uint32_t) { return 0; }
void regWrite16(void*, uint32_t offset, uint16_t value) {
  if (offset == regs::kClockEnable) seam().clockEnable = value;
  log(Call::Register, offset, value);
}
void regWrite32(void*, uint32_t offset, uint32_t value) { log(Call::Register, offset, value); }
void cpuSpin(int) {}
void spinWhileCountWithin(void*, uint32_t, uint32_t, uint32_t, int) {}
void spinWhileBitsEqual(void*, uint32_t, uint16_t, uint16_t, int) {}

namespace os {

int open(const char* path, int) {
  int fd = std::strcmp(path, "/dev/dsp") == 0 ? seam().dspDescriptor : -1;
  log(Call::Open, static_cast<uint32_t>(fd));
  return fd;
}

int close(int fd) {
  log(Call::Close, static_cast<uint32_t>(fd));
  return 0;
}

int ioctl(int, unsigned long request, void* arg) {
  uint32_t value = request == SNDCTL_DSP_GETOSPACE ? 0 : static_cast<uint32_t>(*static_cast<int*>(arg));
  log(Call::Ioctl, static_cast<uint32_t>(request), value);
  return 0;
}

void* mmap(size_t length, int, int, int fd, uint32_t offset) {
  log(Call::Mmap, offset, static_cast<uint32_t>(length));
  if (seam().windowMapFails || fd != kMemDescriptor || offset != physmem::kSharedWindowBase ||
      length != kWindowSize)
    return MAP_FAILED;
  return seam().window;
}

int munmap(void*, size_t length) {
  log(Call::Munmap, 0, static_cast<uint32_t>(length));
  return 0;
}

ssize_t write(int, const void* data, size_t length) {
  FakeSeam& s = seam();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  s.written.emplace_back(bytes, bytes + length);
  int taken = 0;
  if (!s.writeTakes.empty()) {
    taken = s.writeTakes.front();
    s.writeTakes.pop_front();
    if (taken > static_cast<int>(length)) taken = static_cast<int>(length);
  }
  log(Call::Write, static_cast<uint32_t>(length), static_cast<uint32_t>(taken));
  if (taken <= 0) errno = EAGAIN;
  return taken;
}

int usleep(unsigned microseconds) {
  log(Call::Usleep, microseconds);
  return 0;
}

int setpriority(int, int, int) { return 0; }
void sync() {}
int chdir(const char*) { return 0; }
int execMenu(const char*) { return -1; }

}  // namespace os
