#pragma once
// MMSP2 registers the game touches, as byte offsets into the 64 KiB register
// block at physical 0xC0000000, with the values and bits it uses.
#include <cstdint>

namespace regs {

constexpr uint32_t kBlockPhysical = 0xC0000000u;
constexpr uint32_t kBlockSize = 0x10000u;

// Clock enables (16-bit, read-modify-write).
constexpr uint32_t kClockEnable = 0x0904;
constexpr uint16_t kClockEnableDisplay = 0x0400;  // bit 10, set at display set-up
constexpr uint16_t kClockEnableCoproc = 0x0001;   // bit 0, co-processor clock

// Written with 0xFFFF at display set-up.
constexpr uint32_t kClockEnableExtra = 0x090A;
constexpr uint16_t kClockEnableExtraAll = 0xFFFF;

// Free-running 32-bit up-counter at 7.37 MHz.
constexpr uint32_t kTimerCount = 0x0A00;
constexpr uint32_t kTimerCountsPerTick = 737;  // one tick is 1/10000 s

// GPIO pin levels (16-bit reads; port M only its low byte).
constexpr uint32_t kGpioPortB = 0x1182;  // bit 4: vertical sync
constexpr uint32_t kGpioPortC = 0x1184;  // bits 8-15: buttons, 0 = pressed
constexpr uint32_t kGpioPortD = 0x1186;  // bits 6, 7, 11: buttons, 0 = pressed
constexpr uint32_t kGpioPortM = 0x1198;  // bits 0-7: joystick contacts, 0 = pressed
constexpr int kVsyncBit = 4;

// Display controller (16-bit writes).
constexpr uint32_t kLayerFormat = 0x28DA;
constexpr uint16_t kLayerFormatRgb565On = 0x04AB;
constexpr uint32_t kLayerPitch = 0x290C;
constexpr uint16_t kLayerPitchBytes = 640;
// The shown frame's physical address, written as two pairs; the picture
// changes when the last of the four (kShownAddrHigh2) is written.
constexpr uint32_t kShownAddrLow1 = 0x290E;
constexpr uint32_t kShownAddrHigh1 = 0x2910;
constexpr uint32_t kShownAddrLow2 = 0x2912;
constexpr uint32_t kShownAddrHigh2 = 0x2914;

// Co-processor bus set-up and reset control (16-bit writes).
constexpr uint32_t kCoprocBusLow0 = 0x3B40;   // 0 before start
constexpr uint32_t kCoprocBusLow1 = 0x3B42;   // 0 before start
constexpr uint32_t kCoprocBusHigh0 = 0x3B44;  // 0xFFFF before start
constexpr uint32_t kCoprocBusHigh1 = 0x3B46;  // 0xFFFF before start
constexpr uint32_t kCoprocReset = 0x3B48;
constexpr uint16_t kCoprocResetHold = 0x83;     // held in reset, memory at 0x03000000
constexpr uint16_t kCoprocResetRelease = 0x03;  // running, memory at 0x03000000
constexpr uint16_t kCoprocResetHoldBit = 0x80;

}  // namespace regs

// Physical memory shared with the co-processor (its address 0 is window offset 0).
namespace physmem {
constexpr uint32_t kSharedWindowBase = 0x03000000u;
constexpr uint32_t kSharedWindowSize = 0xF80000u;
}  // namespace physmem
