#pragma once
// A stand-in for the OS and register seams and the display's accessors: the
// sound code runs against a scripted sound device and a window of the test's
// own, and every call it makes, and every store into watched parts of the
// window, lands in one ordered log.
#include <cstdint>
#include <deque>
#include <vector>

#include "sound/shared_window.h"

enum class Call { Open, Close, Ioctl, Mmap, Munmap, Write, Usleep, Register, Store };

// Open: a = descriptor returned.  Close: a = descriptor.
// Ioctl: a = request, b = the int passed (0 for SNDCTL_DSP_GETOSPACE).
// Mmap: a = physical offset, b = length.  Munmap: b = length.
// Write: a = bytes offered, b = bytes taken.  Usleep: a = microseconds.
// Register: a = offset, b = 16-bit value.
// Store: a = window offset, b = the 32-bit word there after the store.
struct CallRecord {
  Call call;
  uint32_t a;
  uint32_t b;
  bool operator==(const CallRecord&) const = default;
};

struct FakeSeam {
  int dspDescriptor = 7;  // what opening "/dev/dsp" returns
  bool windowMapFails = false;
  // Bytes each write takes, front first (capped at what is offered); when
  // empty, writes take nothing.
  std::deque<int> writeTakes;
  std::vector<CallRecord> log;
  std::vector<std::vector<uint8_t>> written;  // the bytes each write offered
  uint16_t clockEnable = 0x0400;              // the clock enable register's value
  uint8_t* window = nullptr;                  // page aligned, kWindowSize bytes
};

FakeSeam& fakeSeam();
// Clears the log, the window and the registers; the device opens again.
void resetFakeSeam();
SoundControlBlock& fakeControlBlock();

// Logs every store into [offset, offset + length) of the window until stopped.
void recordWindowStores(uint32_t offset, uint32_t length);
void stopRecordingWindowStores();

