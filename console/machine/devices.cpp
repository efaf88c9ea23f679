// The PC's side of the OS-call seam. Device paths are served by the simulated
// console; nothing here ever opens a real device file or maps real memory.
#include "console/machine/devices.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "platform/os.h"
#include "platform/register_map.h"

namespace {

// None has three uses: an unknown path, a free descriptor slot and no device refused.
enum class Device { None, Framebuffer0, Framebuffer1, Memory, Sound };

struct DevicePath {
  const char* path;
  Device device;
};
constexpr DevicePath kDevicePaths[] = {
    {"/dev/fb0", Device::Framebuffer0},
    {"/dev/fb1", Device::Framebuffer1},
    {"/dev/mem", Device::Memory},
    {"/dev/dsp", Device::Sound},
};

// Simulated descriptors are numbered from here, far from any real one.
constexpr int kFirstDescriptor = 1000;
constexpr int kMaxDescriptors = 16;
// Slot i belongs to descriptor 1000 + i. Static storage starts as None, so all slots are free even
// before the first reset.
Device descriptors[kMaxDescriptors];
// Holds one device; refusing another replaces it.
Device refused = Device::None;

constexpr uint32_t kFrameBytes = 320 * 240 * 2;

Device deviceAt(int fd) {
  // Descriptor 1003 is slot 3. Numbers outside the table come back as None, which callers turn
  // into EBADF or an error of their own.
  int index = fd - kFirstDescriptor;
  if (index < 0 || index >= kMaxDescriptors) return Device::None;
  return descriptors[index];
}

int framebufferIndex(Device d) {
  return d == Device::Framebuffer0 ? 0 : d == Device::Framebuffer1 ? 1 : -1;
}

int fail(int error) {
  errno = error;
  return -1;
}

// The call's line for the device-call hook, with its result.
[[gnu::format(printf, 2, 3)]] void logCall(int result, const char* format, ...) {
  const auto& hook = consoleHooks().onDeviceCall;
  if (!hook) return;
  // Formatting and the hook may change errno, so it is kept here and put back at the end for the
  // game to read.
  const int error = errno;
  char line[192];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  // A text too long for the 192 bytes is cut at 168. The 24 left hold the longest result: 10
  // characters of " -> error ", up to 11 for the number and the terminator.
  if (length < 0 || static_cast<size_t>(length) >= sizeof line) length = static_cast<int>(sizeof line) - 24;
  if (result < 0) std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " -> error %d", error);
  else std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " -> %d", result);
  hook(line);
  errno = error;
}

}  // namespace

void devicesReset() {
  // Open descriptors are dropped without a close, and numbering begins at 1000 again.
  for (auto& d : descriptors) d = Device::None;
  refused = Device::None;
  dspReset();
}

void devicesRefuse(const char* path) {
  // An unknown path leaves the current refusal as it was.
  for (const auto& entry : kDevicePaths)
    if (std::strcmp(path, entry.path) == 0) refused = entry.device;
}

bool isSimulatedDevice(const char* path) {
  for (const auto& entry : kDevicePaths)
    if (std::strcmp(path, entry.path) == 0) return true;
  return false;
}

int openDeviceCount() {
  int n = 0;
  for (auto d : descriptors) n += d != Device::None;
  return n;
}

namespace os {

namespace {

int openDevice(const char* path, int flags) {
  Device device = Device::None;
  for (const auto& entry : kDevicePaths)
    if (std::strcmp(path, entry.path) == 0) device = entry.device;
  if (device == Device::None) return fail(ENOENT);
  if (device == refused) return fail(ENODEV);
  // dspOpen has already set errno: EBUSY when the sound is open, EINVAL for read-only. The other
  // devices may be opened several times at once.
  if (device == Device::Sound && dspOpen(flags) < 0) return -1;
  // The lowest free slot is taken, so a closed number is reused first.
  for (int i = 0; i < kMaxDescriptors; ++i) {
    if (descriptors[i] == Device::None) {
      descriptors[i] = device;
      return kFirstDescriptor + i;
    }
  }
  return fail(EMFILE);
}

}  // namespace

int open(const char* path, int flags) {
  const int fd = openDevice(path, flags);
  logCall(fd, "open %s 0x%x", path, static_cast<unsigned>(flags));
  return fd;
}

int close(int fd) {
  Device device = deviceAt(fd);
  if (device == Device::None) return fail(EBADF);
  // Hands on the sound already played, even a partly filled chunk, before the slot is freed.
  if (device == Device::Sound) dspClose();
  descriptors[fd - kFirstDescriptor] = Device::None;
  logCall(0, "close %d", fd);
  return 0;
}

namespace {

int controlDevice(int fd, unsigned long request, void* arg) {
  Device device = deviceAt(fd);
  if (device == Device::None) return fail(EBADF);
  // Sound requests have their own handler, which checks arg for null. For a framebuffer request
  // arg must point to a whole fb_fix_screeninfo.
  if (device == Device::Sound) return dspIoctl(request, arg);
  int fb = framebufferIndex(device);
  if (fb >= 0 && request == FBIOGET_FSCREENINFO) {
    fb_fix_screeninfo info;
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.id, "MMSP2 fb", sizeof info.id - 1);
    // The same physical address mapDevice uses, so a frame drawn through the mapping is the one
    // shown when this address is written to the registers.
    info.smem_start = kFramebufferPhysical[fb];
    info.smem_len = kFrameBytes;
    info.type = FB_TYPE_PACKED_PIXELS;
    info.visual = FB_VISUAL_TRUECOLOR;
    // 320 pixels of 2 bytes each.
    info.line_length = 640;
    std::memcpy(arg, &info, sizeof info);
    return 0;
  }
  return fail(ENOTTY);
}

void* mapDevice(size_t length, int fd, uint32_t offset) {
  Device device = deviceAt(fd);
  int fb = framebufferIndex(device);
  if (fb >= 0) {
    // A zero length leads to EINVAL below. From offset 76800, 76800 bytes just fit the 153600 of a
    // frame; one more is refused.
    if (offset + length > kFrameBytes) length = 0;  // beyond the framebuffer
    uint8_t* p = length ? consolePhysical(kFramebufferPhysical[fb] + offset, static_cast<uint32_t>(length)) : nullptr;
    if (p) return p;
  } else if (device == Device::Memory) {
    // For this device the offset is a physical address. The registers can be mapped only from
    // their start, though a shorter length is accepted.
    if (offset == regs::kBlockPhysical && length <= regs::kBlockSize) return simRegisterBlock();
    if (uint8_t* p = consolePhysical(offset, static_cast<uint32_t>(length))) return p;
  } else if (device == Device::None) {
    errno = EBADF;
    return MAP_FAILED;
  }
  // Reached for ranges outside the memory served and for the sound device, which cannot be mapped.
  errno = EINVAL;
  return MAP_FAILED;
}

}  // namespace

int ioctl(int fd, unsigned long request, void* arg) {
  const int result = controlDevice(fd, request, arg);
  logCall(result, "ioctl %d 0x%lx", fd, request);
  return result;
}

void* mmap(size_t length, int, int, int fd, uint32_t offset) {
  void* mapped = mapDevice(length, fd, offset);
  logCall(mapped == MAP_FAILED ? -1 : 0, "mmap %d 0x%x %u", fd, offset, static_cast<unsigned>(length));
  return mapped;
}

// Mappings are plain pointers into memory the console owns, so there is nothing to undo.
int munmap(void*, size_t) { return 0; }

ssize_t write(int fd, const void* data, size_t length) {
  Device device = deviceAt(fd);
  // In blocking mode this returns only when all bytes are queued, sleeping on the console's clock
  // while the buffer is full.
  if (device == Device::Sound) return dspWrite(data, length);
  return fail(device == Device::None ? EBADF : EINVAL);
}

int usleep(unsigned microseconds) {
  clockSleep(microseconds);
  return 0;
}

int setpriority(int, int, int priority) {
  // Only recorded in the console; the host process keeps its priority.
  simSetPriority(priority);
  logCall(0, "setpriority %d", priority);
  return 0;
}

#ifdef _WIN32
void sync() {}  // Windows writes its files through on close and flush
#else
// The leading :: picks the system's function; without it this would call itself.
void sync() { ::sync(); }
#endif

int chdir(const char* path) {
  // Only the console's record changes, not the host process's working directory.
  simSetDirectory(path);
  logCall(0, "chdir %s", path);
  return 0;
}

// The menu program takes over: on the PC the console powers off.
int execMenu(const char* path) {
  // Logged first, because consolePowerOff does not return.
  logCall(0, "exec %s", path);
  consolePowerOff(0);
}

void* allocate(size_t bytes) { return consoleAllocate(bytes); }
void release(void* block) { consoleRelease(block); }

void report(const char* line) { std::fprintf(stderr, "quibbo: %s\n", line); }

}  // namespace os
