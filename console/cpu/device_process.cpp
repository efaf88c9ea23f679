/*
 * Keeps the one emulated process and the services its hooks share: register and memory access,
 * stopping on a fault, and marking calls into the console. loadEmulator must succeed before
 * emulator() is used, and the register and memory helpers also need process.uc open. The call
 * counter and flag are atomic because the hang watch reads them from its own thread.
 */
#include "console/cpu/device_process.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "console/cpu/device_engine.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"

namespace {

DeviceProcess process;
const UnicornLibrary* library = nullptr;
std::atomic<uint64_t> hostCalls{0};
std::atomic<bool> hostCallInProgress{false};

// Cycle-timed: the program's work since the last call into the console
// passes as console time, before the call sees the clock.
void passProgramTime() {
  CycleTiming& t = *process.timing;
  constexpr uint64_t kNsPerCycle = 1000000000 / kArm920tHz;
  const uint64_t cycles = t.cost.counters().cycles;
  t.pendingNs += (cycles - t.chargedCycles) * kNsPerCycle;
  t.chargedCycles = cycles;
  // The clock takes whole microseconds, so the rest is carried over: 2300 ns pending sleeps 2 and
  // keeps 300 for the next call.
  if (t.pendingNs >= 1000) {
    clockSleep(t.pendingNs / 1000);
    t.pendingNs %= 1000;
  }
}

}  // namespace

DeviceProcess& deviceProcess() { return process; }
const UnicornLibrary& emulator() { return *library; }

bool loadEmulator(std::string& error) {
  if (!library) library = unicornLibrary(error);
  return library != nullptr;
}

// The flag keeps a long call from looking like a hang. Calls must not nest, as the inner one's end
// would clear the flag for both.
HostCall::HostCall() {
  hostCalls.fetch_add(1, std::memory_order_relaxed);
  hostCallInProgress.store(true, std::memory_order_relaxed);
  if (process.timing) passProgramTime();
}

HostCall::~HostCall() { hostCallInProgress.store(false, std::memory_order_relaxed); }

uint64_t hostCallsSoFar() { return hostCalls.load(); }
bool inHostCall() { return hostCallInProgress.load(); }

[[noreturn]] void fault(const std::string& what) {
  uint32_t pc = 0;
  // Before the emulator is opened there is no engine to ask, and pc is reported as 0.
  if (process.uc) emulator().reg_read(process.uc, UC_ARM_REG_PC, &pc);
  char at[32];
  std::snprintf(at, sizeof at, " (pc 0x%08x)", pc);
  std::fprintf(stderr, "quibbo: %s: %s%s\n", process.name.c_str(), what.c_str(), at);
  consolePowerOff(kDeviceImageFault);
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
  return text;
}

uint32_t reg(int id) {
  uint32_t value = 0;
  emulator().reg_read(process.uc, id, &value);
  return value;
}
void setReg(int id, uint32_t value) { emulator().reg_write(process.uc, id, &value); }

bool readMemory(uint32_t address, void* out, uint32_t length) {
  return emulator().mem_read(process.uc, address, out, length) == UC_ERR_OK;
}
bool writeMemory(uint32_t address, const void* data, uint32_t length) {
  return emulator().mem_write(process.uc, address, data, length) == UC_ERR_OK;
}

bool readString(uint32_t address, std::string& out) {
  out.clear();
  char chunk[64];
  while (out.size() < kLongestPath) {
    // From 0x8039 the first read takes 7 bytes, up to 0x8040, and later ones 64; so a string
    // ending just before unmapped memory is still read.
    const uint32_t length = sizeof chunk - (address + out.size()) % sizeof chunk;  // stays within a page
    if (!readMemory(address + static_cast<uint32_t>(out.size()), chunk, length)) return false;
    const void* end = std::memchr(chunk, 0, length);
    if (end) {
      out.append(chunk, static_cast<const char*>(end) - chunk);
      return true;
    }
    out.append(chunk, length);
  }
  return false;
}

