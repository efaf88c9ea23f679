#pragma once
// System calls of the console's kernel, which speaks the old ARM Linux ABI:
// the call number is the immediate of the swi instruction (0x900000 + n),
// arguments go in r0 upwards, and the result comes back in r0, where -4095..-1 are
// negated error numbers. Structures the kernel reads or fills are laid out by
// that ABI's rules: 64-bit fields are aligned to 4 bytes, not 8.
#include <cstddef>
#include <cstdint>

namespace oabi {

constexpr uint32_t kSwiBase = 0x900000;

// Call numbers (the same on every ARM Linux).
constexpr uint32_t kExit = 1;
constexpr uint32_t kRead = 3;
constexpr uint32_t kWrite = 4;
constexpr uint32_t kOpen = 5;
constexpr uint32_t kClose = 6;
constexpr uint32_t kLink = 9;
constexpr uint32_t kUnlink = 10;
constexpr uint32_t kExecve = 11;
constexpr uint32_t kChdir = 12;
constexpr uint32_t kLseek = 19;
constexpr uint32_t kAlarm = 27;
constexpr uint32_t kSync = 36;
constexpr uint32_t kRename = 38;
constexpr uint32_t kMkdir = 39;
constexpr uint32_t kRmdir = 40;
constexpr uint32_t kBrk = 45;
constexpr uint32_t kIoctl = 54;
constexpr uint32_t kGettimeofday = 78;
constexpr uint32_t kMmap = 90;  // the old form: r0 points at six words of arguments
constexpr uint32_t kMunmap = 91;
constexpr uint32_t kSetpriority = 97;
constexpr uint32_t kFsync = 118;
constexpr uint32_t kFlock = 143;
constexpr uint32_t kNanosleep = 162;
constexpr uint32_t kGetcwd = 183;
constexpr uint32_t kStat64 = 195;
constexpr uint32_t kLstat64 = 196;
constexpr uint32_t kFstat64 = 197;
constexpr uint32_t kGetdents64 = 217;

// Results from -4095 to -1 are errors.
inline bool failed(long result) { return static_cast<unsigned long>(result) > -4096ul; }

// One system call with up to six arguments. The number must be a constant:
// it is part of the instruction.
template <uint32_t kNumber>
inline long call(long a0 = 0, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0) {
  register long r0 asm("r0") = a0;
  register long r1 asm("r1") = a1;
  register long r2 asm("r2") = a2;
  register long r3 asm("r3") = a3;
  register long r4 asm("r4") = a4;
  register long r5 asm("r5") = a5;
  asm volatile("swi %c[number]"
               : "+r"(r0)
               : "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5), [number] "i"(kSwiBase + kNumber)
               : "memory");
  return r0;
}

// The kernel's open flags (ARM Linux), which differ from the C library's.
constexpr int kOpenWriteOnly = 01;
constexpr int kOpenReadWrite = 02;
constexpr int kOpenCreate = 0100;
constexpr int kOpenExclusive = 0200;
constexpr int kOpenNoControllingTty = 0400;
constexpr int kOpenTruncate = 01000;
constexpr int kOpenAppend = 02000;
constexpr int kOpenNonBlocking = 04000;
constexpr int kOpenSync = 010000;
constexpr int kOpenNoFollow = 0100000;  // ARM's own value

// The kernel's struct timespec and struct timeval: two 32-bit words.
struct KernelTime {
  int32_t seconds;
  int32_t fraction;  // nanoseconds or microseconds
};

// The kernel's struct stat64 under the old ABI: st_size and the fields after
// it sit on 4-byte boundaries (the newer ABI would pad st_size to offset 48).
struct Stat64 {
  uint64_t device;
  uint8_t pad0[4];
  uint32_t shortInode;
  uint32_t mode;
  uint32_t links;
  uint32_t uid;
  uint32_t gid;
  uint64_t specialDevice;
  uint8_t pad3[4];
  int64_t size;
  uint32_t blockSize;
  uint64_t blocks;
  uint32_t accessSeconds, accessNanoseconds;
  uint32_t modifySeconds, modifyNanoseconds;
  uint32_t changeSeconds, changeNanoseconds;
  uint64_t inode;
} __attribute__((packed, aligned(4)));

static_assert(offsetof(Stat64, shortInode) == 12);
static_assert(offsetof(Stat64, mode) == 16);
static_assert(offsetof(Stat64, specialDevice) == 32);
static_assert(offsetof(Stat64, size) == 44);
static_assert(offsetof(Stat64, blockSize) == 52);
static_assert(offsetof(Stat64, blocks) == 56);
static_assert(offsetof(Stat64, accessSeconds) == 64);
static_assert(offsetof(Stat64, inode) == 88);
static_assert(sizeof(Stat64) == 96);

}  // namespace oabi
