#pragma once
// The emulated console program's process, shared by the main-processor
// engine (device_engine.cpp) and the system calls it serves
// (device_calls.cpp): the emulator, the program's memory, its open files and
// mappings, and the cycle-timed mode's cost.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/coproc/unicorn_library.h"
#include "console/cpu/arm920t_cost.h"
#include "console/cpu/elf_image.h"

constexpr uint32_t kPageBytes = 4096;
inline uint32_t pageDown(uint32_t a) { return a & ~(kPageBytes - 1); }
inline uint64_t pageUp(uint64_t a) { return (a + kPageBytes - 1) & ~uint64_t{kPageBytes - 1}; }

// The process's address space as the console's 2.4 kernel lays it out: the
// program from 0x8000, its heap (the break) after it, mappings from 1 GB, and
// the stack below 3 GB, where the kernel's own space begins (device_engine.cpp).
constexpr uint32_t kMappingsBase = 0x40000000u;
constexpr uint32_t kMappingsEnd = 0xB0000000u;
constexpr uint32_t kMostHeapBytes = 32u << 20;  // half the console's 64 MB

enum class Descriptor : uint8_t { Free, Terminal, Device, File };
struct OpenFile {
  Descriptor kind = Descriptor::Free;
  int host = -1;  // the simulated device's or the host file's descriptor
};
constexpr int kMostDescriptors = 32;

enum class Mapping : uint8_t { Anonymous, Memory, Registers };
struct MappedRange {
  uint32_t address;
  uint32_t bytes;
  Mapping kind;
};

// Cycle-timed: the cost model and what of it has passed as console time.
struct CycleTiming {
  Arm920tCost cost;
  uint64_t chargedCycles = 0;
  uint64_t pendingNs = 0;  // below the clock's microsecond steps
  std::FILE* out = nullptr;  // the per-frame figures, if asked for
  enum class Segment : uint8_t { Startup, Frame, Wait } segment = Segment::Startup;
  Arm920tCounters segmentStart;
  uint64_t frames = 0;
  std::vector<uint8_t> code;  // the program's words, for the instruction hook
  uint32_t codeStart = 0;
};

struct DeviceProcess {
  uc_engine* uc = nullptr;
  ElfImage image;
  std::unique_ptr<CycleTiming> timing;
  std::string name;  // the file's, for messages
  uint32_t breakStart = 0, breakNow = 0, breakMapped = 0;
  uint32_t nextMapping = kMappingsBase;
  uint32_t registerBlock = 0;  // where the program mapped the register block (0: nowhere)
  std::vector<MappedRange> mappings;
  OpenFile files[kMostDescriptors];
  bool inDataDirectory = true;  // chdir elsewhere leaves no files to reach
  // The last invalid access, for the fault's line.
  uc_mem_type faultType = UC_MEM_READ;
  uint64_t faultAddress = 0;
  bool faulted = false;
  std::vector<uint8_t> transfer;  // a read's or write's bytes on their way
};

// The one process, and the emulator's functions (once loadEmulator has
// loaded them; false, and why, if it could not).
DeviceProcess& deviceProcess();
bool loadEmulator(std::string& error);
const UnicornLibrary& emulator();

// Stops the program: one line naming the fault (and where the program was),
// and the console powers off with kDeviceImageFault.
[[noreturn]] void fault(const std::string& what);
std::string hex(uint64_t value);
uint32_t reg(int id);
void setReg(int id, uint32_t value);
bool readMemory(uint32_t address, void* out, uint32_t length);
bool writeMemory(uint32_t address, const void* data, uint32_t length);
// A NUL-terminated string of the program's, at most kLongestPath bytes;
// false if it runs off its memory or is longer.
constexpr uint32_t kLongestPath = 4096;
bool readString(uint32_t address, std::string& out);

// Marks a call from the program into the console for a hook's whole run (the
// hang watch counts them); cycle-timed, the program's work since the last
// call passes as console time first, so the call sees the clock it would.
struct HostCall {
  HostCall();
  ~HostCall();
};
// For the hang watch's thread: calls so far, and whether one is in progress.
uint64_t hostCallsSoFar();
bool inHostCall();
