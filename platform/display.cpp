#include "platform/display.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/host_made.h"
#include "platform/mmio.h"
#include "platform/os.h"
#include "platform/pixel_copy.h"
#include "platform/register_map.h"

namespace {

struct DisplayDevice {
  int fbDescriptor[2];
  int memDescriptor;
  void* registers;
  uint32_t framePhysical[2];
  uint16_t* frameMapping[2];
};

QUIBBO_HOST_MADE DisplayDevice display = {{0, 0}, 0, nullptr, {0, 0}, {nullptr, nullptr}};
uint16_t backIndex = 1;  // the framebuffer drawn next

const char* const kFramebufferPath[2] = {"/dev/fb0", "/dev/fb1"};

bool fail(const char* device, const char* what) {
  // One write, so the line arrives whole on an unbuffered stderr.
  char line[160];
  std::snprintf(line, sizeof line, "quibbo: cannot %s %s: %s\n", what, device, std::strerror(errno));
  std::fputs(line, stderr);
  return false;
}

}  // namespace

bool openDisplay() {
  for (int i = 0; i < 2; ++i) {
    display.fbDescriptor[i] = os::open(kFramebufferPath[i], O_RDWR);
    if (display.fbDescriptor[i] < 0) return fail(kFramebufferPath[i], "open");
  }
  display.memDescriptor = os::open("/dev/mem", O_RDWR);
  if (display.memDescriptor < 0) return fail("/dev/mem", "open");

  void* block = os::mmap(regs::kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED,
                         display.memDescriptor, regs::kBlockPhysical);
  if (block == MAP_FAILED) return fail("/dev/mem", "map the register block of");
  display.registers = block;
  setClockRegisters(block);

  for (int i = 0; i < 2; ++i) {
    fb_fix_screeninfo info;
    std::memset(&info, 0, sizeof info);
    if (os::ioctl(display.fbDescriptor[i], FBIOGET_FSCREENINFO, &info) < 0)
      return fail(kFramebufferPath[i], "read the screen information of");
    display.framePhysical[i] = static_cast<uint32_t>(info.smem_start);
    void* frame = os::mmap(kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
                           display.fbDescriptor[i], 0);
    if (frame == MAP_FAILED) return fail(kFramebufferPath[i], "map");
    display.frameMapping[i] = static_cast<uint16_t*>(frame);
  }

  regWrite16(block, regs::kClockEnableExtra, regs::kClockEnableExtraAll);
  regWrite16(block, regs::kClockEnable,
             regRead16(block, regs::kClockEnable) | regs::kClockEnableDisplay);
  regWrite16(block, regs::kLayerPitch, regs::kLayerPitchBytes);
  regWrite16(block, regs::kLayerFormat, regs::kLayerFormatRgb565On);
  return true;
}

void closeDisplay() {
  if (display.registers) os::munmap(display.registers, regs::kBlockSize);
  for (int i = 0; i < 2; ++i)
    if (display.frameMapping[i]) os::munmap(display.frameMapping[i], kFrameBytes);
  for (int i = 0; i < 2; ++i)
    if (display.fbDescriptor[i] != 0) os::close(display.fbDescriptor[i]);
  if (display.memDescriptor != 0) os::close(display.memDescriptor);
}

uint16_t* backBuffer() { return display.frameMapping[backIndex]; }

void flipPages() {
  uint16_t shown = backIndex;
  uint32_t address = display.framePhysical[shown];
  backIndex = shown < 2 ? static_cast<uint16_t>(1 - shown) : 0;
  uint16_t high = static_cast<uint16_t>(address >> 16);
  uint16_t low = static_cast<uint16_t>(address & 0xFFFF);
  regWrite16(display.registers, regs::kShownAddrHigh1, high);
  regWrite16(display.registers, regs::kShownAddrLow1, low);
  regWrite16(display.registers, regs::kShownAddrLow2, low);
  regWrite16(display.registers, regs::kShownAddrHigh2, high);
}

void presentCanvas() {
  copyPixelRows(backBuffer(), kFrameWidth, canvasViewPixel(0, 0), kCanvasWidth, kFrameWidth, kFrameHeight);
}

void* displayRegisters() { return display.registers; }
int displayMemDescriptor() { return display.memDescriptor; }
