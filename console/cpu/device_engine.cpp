#include "console/cpu/device_engine.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fb.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <memory>
#include <vector>

#include "console/coproc/unicorn_library.h"
#include "console/cpu/arm920t_cost.h"
#include "console/cpu/elf_image.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/devices.h"
#include "platform/os.h"
#include "platform/register_map.h"

namespace {

const UnicornLibrary* unicorn = nullptr;

constexpr uint32_t kPageBytes = 4096;
uint32_t pageDown(uint32_t a) { return a & ~(kPageBytes - 1); }
uint64_t pageUp(uint64_t a) { return (a + kPageBytes - 1) & ~uint64_t{kPageBytes - 1}; }

// The process's address space as the console's 2.4 kernel lays it out: the
// program from 0x8000, its heap (the break) after it, mappings from 1 GB, and
// the stack below 3 GB, where the kernel's own space begins.
constexpr uint32_t kMappingsBase = 0x40000000u;
constexpr uint32_t kMappingsEnd = 0xB0000000u;
constexpr uint32_t kStackTop = kElfUserSpaceEnd;
constexpr uint32_t kStackBytes = 8u << 20;  // the default stack limit
constexpr uint32_t kMostHeapBytes = 32u << 20;  // half the console's 64 MB

// Old-ABI system calls: swi 0x900000 + n, arguments in r0-r5, result in r0
// (-4095..-1: a negated error number; the console's numbers are the PC's).
constexpr uint32_t kSwiBase = 0x900000;
constexpr uint32_t kSwiMask = 0x0F000000u;  // the swi encoding: bits 24-27 set
constexpr uint32_t kExceptionUndefined = 1;
constexpr uint32_t kExceptionSwi = 2;
constexpr uint32_t kExceptionPrefetchAbort = 3;
constexpr uint32_t kExceptionDataAbort = 4;
constexpr uint32_t kExceptionBreakpoint = 7;

enum Call : uint32_t {
  kExit = 1, kRead = 3, kWrite = 4, kOpen = 5, kClose = 6, kLink = 9, kUnlink = 10, kExecve = 11,
  kChdir = 12, kLseek = 19, kSync = 36, kRename = 38, kBrk = 45, kIoctl = 54, kGettimeofday = 78,
  kMmap = 90, kMunmap = 91, kSetpriority = 97, kFsync = 118, kFlock = 143, kNanosleep = 162, kGetcwd = 183,
  kStat64 = 195, kLstat64 = 196, kFstat64 = 197,
};

// The kernel's open flags on ARM, where they differ from the PC's.
struct OpenFlag {
  uint32_t console;
  int host;
};
constexpr OpenFlag kOpenFlags[] = {
    {0100, O_CREAT}, {0200, O_EXCL}, {0400, O_NOCTTY}, {01000, O_TRUNC}, {02000, O_APPEND},
    {04000, O_NONBLOCK}, {010000, O_SYNC}, {040000, O_DIRECTORY}, {0100000, O_NOFOLLOW},
};
constexpr uint32_t kOpenAccessMask = 3;

// The kernel's struct stat64 under the old ABI (96 bytes, 64-bit fields on
// 4-byte boundaries) and struct fb_fix_screeninfo on ARM (68 bytes, longs of 32 bits).
constexpr uint32_t kStat64Bytes = 96;
constexpr uint32_t kFixScreenInfoBytes = 68;
constexpr uint32_t kLongestPath = 4096;
constexpr uint32_t kLongestIoctlArgument = 256;
constexpr uint32_t kLongestTransfer = 1u << 20;  // a read or write moves at most this much at once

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

// The register seam's busy loops, by their symbols in the console build.
constexpr const char* kCpuSpin = "_Z7cpuSpini";
constexpr const char* kSpinWhileCountWithin = "_Z20spinWhileCountWithinPvjjji";
constexpr const char* kSpinWhileBitsEqual = "_Z18spinWhileBitsEqualPvjtti";
// A frame's work begins here (cycle-timed figures).
constexpr const char* kRunFrame = "_Z8runFramev";
// The OS seam's report, silent on the console: here its line goes where the
// PC build's goes.
constexpr const char* kReport = "_ZN2os6reportEPKc";

// A program that runs this long (host time) without a system call, a register
// access or a wait has hung: on the virtual clock no time would ever pass.
constexpr auto kStuck = std::chrono::seconds(10);
constexpr auto kHangWatchStep = std::chrono::milliseconds(250);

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

struct Process {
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

Process process;

// The hang watch: calls into the console so far, whether one is in progress
// (a wait the window's pause holds up is no hang), and whether the watch
// stopped the program.
std::atomic<uint64_t> contacts{0};
std::atomic<bool> inHostCall{false};
std::atomic<bool> hung{false};

// Cycle-timed: the program's work since the last call into the console
// passes as console time, before the call sees the clock.
void passProgramTime() {
  CycleTiming& t = *process.timing;
  constexpr uint64_t kNsPerCycle = 1000000000 / kArm920tHz;
  const uint64_t cycles = t.cost.counters().cycles;
  t.pendingNs += (cycles - t.chargedCycles) * kNsPerCycle;
  t.chargedCycles = cycles;
  if (t.pendingNs >= 1000) {
    clockSleep(t.pendingNs / 1000);
    t.pendingNs %= 1000;
  }
}

// Marks a call from the program into the console (a hook's whole run).
struct HostCall {
  HostCall() {
    contacts.fetch_add(1, std::memory_order_relaxed);
    inHostCall.store(true, std::memory_order_relaxed);
    if (process.timing) passProgramTime();
  }
  ~HostCall() { inHostCall.store(false, std::memory_order_relaxed); }
};

// On a thread of its own: stops the program once it has gone kStuck without
// a call into the console.
void watchForHang(uc_engine* uc) {
  uint64_t seen = contacts.load();
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(kHangWatchStep);
    const auto now = std::chrono::steady_clock::now();
    const uint64_t calls = contacts.load();
    if (calls != seen || inHostCall.load()) {
      seen = calls;
      quietSince = now;
    } else if (now - quietSince >= kStuck) {
      hung.store(true);
      unicorn->emu_stop(uc);
      return;
    }
  }
}

[[noreturn]] void fault(const std::string& what) {
  uint32_t pc = 0;
  if (process.uc) unicorn->reg_read(process.uc, UC_ARM_REG_PC, &pc);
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
  unicorn->reg_read(process.uc, id, &value);
  return value;
}
void setReg(int id, uint32_t value) { unicorn->reg_write(process.uc, id, &value); }

bool readMemory(uint32_t address, void* out, uint32_t length) {
  return unicorn->mem_read(process.uc, address, out, length) == UC_ERR_OK;
}
bool writeMemory(uint32_t address, const void* data, uint32_t length) {
  return unicorn->mem_write(process.uc, address, data, length) == UC_ERR_OK;
}

// A NUL-terminated string of the program's; false if it runs off its memory.
bool readString(uint32_t address, std::string& out) {
  out.clear();
  char chunk[64];
  while (out.size() < kLongestPath) {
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

int32_t negated(int error) { return -error; }

// Plain files: a bare name in the data directory, never a path to elsewhere
// (the program is outside input: it reaches nothing but its own folder).
bool plainName(const std::string& path, std::string& name) {
  name = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
         process.inDataDirectory;
}

int newDescriptor(Descriptor kind, int host) {
  for (int fd = 0; fd < kMostDescriptors; ++fd) {
    if (process.files[fd].kind == Descriptor::Free) {
      process.files[fd] = {kind, host};
      return fd;
    }
  }
  return -1;
}

OpenFile* openFile(uint32_t fd) { return fd < kMostDescriptors && process.files[fd].kind != Descriptor::Free ? &process.files[fd] : nullptr; }

int hostOpenFlags(uint32_t flags) {
  int host = static_cast<int>(flags & kOpenAccessMask);
  for (const OpenFlag& f : kOpenFlags)
    if (flags & f.console) host |= f.host;
  return host;
}

int32_t callOpen(uint32_t pathAddress, uint32_t flags, uint32_t mode) {
  std::string path, name;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  if (isSimulatedDevice(path.c_str())) {
    const int host = os::open(path.c_str(), hostOpenFlags(flags));
    if (host < 0) return negated(errno);
    const int fd = newDescriptor(Descriptor::Device, host);
    if (fd < 0) os::close(host);
    return fd < 0 ? negated(EMFILE) : fd;
  }
  if (!plainName(path, name)) return negated(path.compare(0, 5, "/dev/") == 0 ? ENODEV : EACCES);
  const int host = ::open(name.c_str(), hostOpenFlags(flags) | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  if (host < 0) return negated(errno);
  const int fd = newDescriptor(Descriptor::File, host);
  if (fd < 0) ::close(host);
  return fd < 0 ? negated(EMFILE) : fd;
}

int32_t callClose(uint32_t fd) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  int result = 0;
  if (file->kind == Descriptor::Device) result = os::close(file->host);
  else if (file->kind == Descriptor::File) result = ::close(file->host);
  *file = {};
  return result < 0 ? negated(errno) : 0;
}

int32_t callRead(uint32_t fd, uint32_t data, uint32_t length) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return 0;  // nothing to read on a terminal or a device here
  length = std::min(length, kLongestTransfer);
  process.transfer.resize(length);
  const ssize_t got = ::read(file->host, process.transfer.data(), length);
  if (got < 0) return negated(errno);
  if (!writeMemory(data, process.transfer.data(), static_cast<uint32_t>(got))) return negated(EFAULT);
  return static_cast<int32_t>(got);
}

int32_t callWrite(uint32_t fd, uint32_t data, uint32_t length) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  length = std::min(length, kLongestTransfer);
  process.transfer.resize(length);
  if (!readMemory(data, process.transfer.data(), length)) return negated(EFAULT);
  ssize_t put = 0;
  if (file->kind == Descriptor::Terminal) {
    put = static_cast<ssize_t>(std::fwrite(process.transfer.data(), 1, length, stderr));
  } else if (file->kind == Descriptor::Device) {
    put = os::write(file->host, process.transfer.data(), length);
  } else {
    put = ::write(file->host, process.transfer.data(), length);
  }
  return put < 0 ? negated(errno) : static_cast<int32_t>(put);
}

int32_t callLseek(uint32_t fd, uint32_t offset, uint32_t whence) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(ESPIPE);
  const off_t at = ::lseek(file->host, static_cast<int32_t>(offset), static_cast<int>(whence));
  if (at < 0) return negated(errno);
  return at > 0x7FFFFFFF ? negated(EOVERFLOW) : static_cast<int32_t>(at);
}

void put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
void put64(uint8_t* at, uint64_t value) { std::memcpy(at, &value, 8); }

int32_t writeStat(const struct stat& st, uint32_t out) {
  uint8_t k[kStat64Bytes] = {};
  put64(k + 0, st.st_dev);
  put32(k + 12, static_cast<uint32_t>(st.st_ino));
  put32(k + 16, st.st_mode);
  put32(k + 20, static_cast<uint32_t>(st.st_nlink));
  put32(k + 24, st.st_uid);
  put32(k + 28, st.st_gid);
  put64(k + 32, st.st_rdev);
  put64(k + 44, static_cast<uint64_t>(st.st_size));
  put32(k + 52, static_cast<uint32_t>(st.st_blksize));
  put64(k + 56, static_cast<uint64_t>(st.st_blocks));
  put32(k + 64, static_cast<uint32_t>(st.st_atim.tv_sec));
  put32(k + 68, static_cast<uint32_t>(st.st_atim.tv_nsec));
  put32(k + 72, static_cast<uint32_t>(st.st_mtim.tv_sec));
  put32(k + 76, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  put32(k + 80, static_cast<uint32_t>(st.st_ctim.tv_sec));
  put32(k + 84, static_cast<uint32_t>(st.st_ctim.tv_nsec));
  put64(k + 88, st.st_ino);
  return writeMemory(out, k, sizeof k) ? 0 : negated(EFAULT);
}

int32_t callStat(uint32_t pathAddress, uint32_t out) {
  std::string path, name;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  if (!plainName(path, name)) return negated(ENOENT);
  struct stat st;
  if (::lstat(name.c_str(), &st) < 0) return negated(errno);
  return writeStat(st, out);
}

int32_t callFstat(uint32_t fd, uint32_t out) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  struct stat st;
  std::memset(&st, 0, sizeof st);
  if (file->kind == Descriptor::File) {
    if (::fstat(file->host, &st) < 0) return negated(errno);
  } else {
    st.st_mode = S_IFCHR | 0666;
  }
  return writeStat(st, out);
}

// Two names of the data directory: rename or link.
int32_t callTwoNames(uint32_t fromAddress, uint32_t toAddress, int (*call)(const char*, const char*)) {
  std::string from, to, fromName, toName;
  if (!readString(fromAddress, from) || !readString(toAddress, to)) return negated(EFAULT);
  if (!plainName(from, fromName) || !plainName(to, toName)) return negated(EACCES);
  return call(fromName.c_str(), toName.c_str()) < 0 ? negated(errno) : 0;
}

int32_t callUnlink(uint32_t pathAddress) {
  std::string path, name;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  if (!plainName(path, name)) return negated(EACCES);
  return ::unlink(name.c_str()) < 0 ? negated(errno) : 0;
}

int32_t callFsync(uint32_t fd) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(EINVAL);
  return ::fsync(file->host) < 0 ? negated(errno) : 0;
}

int32_t callFlock(uint32_t fd, uint32_t operation) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(EINVAL);
  return ::flock(file->host, static_cast<int>(operation)) < 0 ? negated(errno) : 0;  // LOCK_* are the same values
}

int32_t callChdir(uint32_t pathAddress) {
  std::string path;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  os::chdir(path.c_str());
  process.inDataDirectory = path == ".";
  return 0;
}

// The menu takes over: the console powers off, as the PC build's exec does.
int32_t callExecve(uint32_t pathAddress) {
  std::string path;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  os::execMenu(path.c_str());
  return negated(ENOEXEC);
}

int32_t callGetcwd(uint32_t out, uint32_t size) {
  static const char kWorkingDirectory[] = "/mnt/sd/quibbo";  // where the menu starts the game from
  if (size < sizeof kWorkingDirectory) return negated(ERANGE);
  return writeMemory(out, kWorkingDirectory, sizeof kWorkingDirectory) ? static_cast<int32_t>(sizeof kWorkingDirectory)
                                                                       : negated(EFAULT);
}

// The break moves within kMostHeapBytes of the program's end; the answer is
// the break after the call, unchanged if it was refused.
uint32_t callBrk(uint32_t wanted) {
  if (wanted < process.breakStart || wanted - process.breakStart > kMostHeapBytes) return process.breakNow;
  const uint32_t mappedEnd = static_cast<uint32_t>(pageUp(wanted));
  if (mappedEnd > process.breakMapped) {
    if (unicorn->mem_map(process.uc, process.breakMapped, mappedEnd - process.breakMapped, UC_PROT_READ | UC_PROT_WRITE) !=
        UC_ERR_OK)
      return process.breakNow;
    process.breakMapped = mappedEnd;
  }
  // Memory given back and taken again reads as zero, as fresh pages do.
  if (wanted > process.breakNow) {
    std::vector<uint8_t> zeros(wanted - process.breakNow, 0);
    writeMemory(process.breakNow, zeros.data(), static_cast<uint32_t>(zeros.size()));
  }
  process.breakNow = wanted;
  return wanted;
}

int unicornProtection(uint32_t prot) {
  int p = 0;
  if (prot & PROT_READ) p |= UC_PROT_READ;
  if (prot & PROT_WRITE) p |= UC_PROT_WRITE;
  if (prot & PROT_EXEC) p |= UC_PROT_EXEC;
  return p;
}

uint64_t onRegisterRead(uc_engine*, uint64_t offset, unsigned size, void*) {
  const HostCall call;
  if (process.timing) process.timing->cost.registerAccess();
  const uint32_t at = static_cast<uint32_t>(offset);
  if (size == 1) return simRegisterRead8(at);
  if (size == 2) return simRegisterRead16(at);
  return simRegisterRead32(at);
}

void onRegisterWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void*) {
  const HostCall call;
  if (process.timing) process.timing->cost.registerAccess();
  const uint32_t at = static_cast<uint32_t>(offset);
  if (size == 4) {
    simRegisterWrite32(at, static_cast<uint32_t>(value));
  } else if (size == 2) {
    simRegisterWrite16(at, static_cast<uint16_t>(value));
  } else {  // a byte: the halfword with that byte replaced
    const uint32_t shift = (at & 1) * 8;
    const uint16_t half = simRegisterRead16(at & ~1u);
    simRegisterWrite16(at & ~1u, static_cast<uint16_t>((half & ~(0xFFu << shift)) | (value & 0xFF) << shift));
  }
}

// The old mmap: r0 points at six words (address, length, protection, flags,
// descriptor, offset). A device mapping is the console's memory itself.
int32_t callMmap(uint32_t argumentsAddress) {
  uint32_t a[6];
  if (!readMemory(argumentsAddress, a, sizeof a)) return negated(EFAULT);
  const uint32_t length = a[1], prot = a[2], flags = a[3], fd = a[4], offset = a[5];
  if (length == 0) return negated(EINVAL);
  const uint64_t bytes = pageUp(length);
  if (bytes > kMappingsEnd - process.nextMapping) return negated(ENOMEM);
  const uint32_t address = process.nextMapping;
  const int protection = unicornProtection(prot);
  Mapping kind = Mapping::Memory;
  uc_err status = UC_ERR_OK;
  if (flags & MAP_ANONYMOUS) {
    kind = Mapping::Anonymous;
    status = unicorn->mem_map(process.uc, address, bytes, protection);
  } else {
    OpenFile* file = openFile(fd);
    if (!file || file->kind != Descriptor::Device) return negated(file ? ENODEV : EBADF);
    void* host = os::mmap(length, static_cast<int>(prot), static_cast<int>(flags), file->host, offset);
    if (host == MAP_FAILED) return negated(errno);
    if (host == simRegisterBlock()) {
      kind = Mapping::Registers;
      status = unicorn->mmio_map(process.uc, address, bytes, onRegisterRead, nullptr, onRegisterWrite, nullptr);
      if (status == UC_ERR_OK) process.registerBlock = address;
    } else {
      uint8_t* window = consoleSharedWindow();
      const uint64_t at = static_cast<uint8_t*>(host) - window;
      if (at + bytes > physmem::kSharedWindowSize) return negated(EINVAL);  // the last page is not all memory
      status = unicorn->mem_map_ptr(process.uc, address, bytes, protection, host);
    }
  }
  if (status != UC_ERR_OK) return negated(ENOMEM);
  process.mappings.push_back({address, static_cast<uint32_t>(bytes), kind});
  process.nextMapping = static_cast<uint32_t>(address + bytes);
  return static_cast<int32_t>(address);
}

int32_t callMunmap(uint32_t address, uint32_t length) {
  for (size_t i = 0; i < process.mappings.size(); ++i) {
    const MappedRange m = process.mappings[i];
    if (m.address != address || m.bytes != pageUp(length)) continue;
    unicorn->mem_unmap(process.uc, m.address, m.bytes);
    if (m.kind == Mapping::Registers && process.registerBlock == m.address) process.registerBlock = 0;
    process.mappings.erase(process.mappings.begin() + static_cast<long>(i));
    return 0;
  }
  return negated(EINVAL);
}

// The framebuffer's fixed information in the ARM kernel's layout.
int32_t fixScreenInfo(int host, uint32_t out) {
  fb_fix_screeninfo info;
  if (os::ioctl(host, FBIOGET_FSCREENINFO, &info) < 0) return negated(errno);
  uint8_t k[kFixScreenInfoBytes] = {};
  std::memcpy(k, info.id, sizeof info.id);
  put32(k + 16, static_cast<uint32_t>(info.smem_start));
  put32(k + 20, info.smem_len);
  put32(k + 24, info.type);
  put32(k + 28, info.type_aux);
  put32(k + 32, info.visual);
  std::memcpy(k + 36, &info.xpanstep, 2);
  std::memcpy(k + 38, &info.ypanstep, 2);
  std::memcpy(k + 40, &info.ywrapstep, 2);
  put32(k + 44, info.line_length);
  put32(k + 48, static_cast<uint32_t>(info.mmio_start));
  put32(k + 52, info.mmio_len);
  put32(k + 56, info.accel);
  std::memcpy(k + 60, &info.capabilities, 2);
  return writeMemory(out, k, sizeof k) ? 0 : negated(EFAULT);
}

// Device control: the argument's bytes (as many as the request number says,
// or one int) go in and come back.
int32_t callIoctl(uint32_t fd, uint32_t request, uint32_t argument) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::Device) return negated(ENOTTY);
  if (request == FBIOGET_FSCREENINFO) return fixScreenInfo(file->host, argument);
  const uint32_t size = _IOC_DIR(request) == _IOC_NONE ? 4 : _IOC_SIZE(request);
  if (size > kLongestIoctlArgument) return negated(EINVAL);
  uint8_t bytes[kLongestIoctlArgument] = {};
  if (!readMemory(argument, bytes, size)) return negated(EFAULT);
  if (os::ioctl(file->host, request, bytes) < 0) return negated(errno);
  return writeMemory(argument, bytes, size) ? 0 : negated(EFAULT);
}

int32_t callNanosleep(uint32_t request) {
  int32_t t[2];
  if (!readMemory(request, t, sizeof t)) return negated(EFAULT);
  if (t[0] < 0 || t[1] < 0 || t[1] >= 1000000000) return negated(EINVAL);
  clockSleep(static_cast<uint64_t>(t[0]) * 1000000 + static_cast<uint64_t>(t[1]) / 1000);
  return 0;
}

// The console's time of day: its clock since power-on (the game asks for none).
int32_t callGettimeofday(uint32_t out) {
  if (out == 0) return 0;
  const uint64_t us = clockNanoseconds() / 1000;
  const uint32_t tv[2] = {static_cast<uint32_t>(us / 1000000), static_cast<uint32_t>(us % 1000000)};
  return writeMemory(out, tv, sizeof tv) ? 0 : negated(EFAULT);
}

void onSystemCall() {
  const HostCall call;
  const uint32_t pc = reg(UC_ARM_REG_PC);
  uint32_t instruction = 0;
  if (!readMemory(pc - 4, &instruction, 4) || (instruction & kSwiMask) != kSwiMask)
    fault("a software interrupt that is no system call");
  const uint32_t number = (instruction & 0xFFFFFF) - kSwiBase;
  const uint32_t r0 = reg(UC_ARM_REG_R0), r1 = reg(UC_ARM_REG_R1), r2 = reg(UC_ARM_REG_R2);
  if (process.timing) {
    const OpenFile* file = openFile(r0);
    process.timing->cost.systemCall(number == kWrite && file && file->kind == Descriptor::Device);
  }
  int32_t result = 0;
  switch (number) {
    case kExit: consolePowerOff(static_cast<int>(r0 & 0xFF));
    case kRead: result = callRead(r0, r1, r2); break;
    case kWrite: result = callWrite(r0, r1, r2); break;
    case kOpen: result = callOpen(r0, r1, r2); break;
    case kClose: result = callClose(r0); break;
    case kLink: result = callTwoNames(r0, r1, ::link); break;
    case kUnlink: result = callUnlink(r0); break;
    case kExecve: result = callExecve(r0); break;
    case kChdir: result = callChdir(r0); break;
    case kLseek: result = callLseek(r0, r1, r2); break;
    case kSync: os::sync(); break;
    case kRename: result = callTwoNames(r0, r1, ::rename); break;
    case kBrk: result = static_cast<int32_t>(callBrk(r0)); break;
    case kIoctl: result = callIoctl(r0, r1, r2); break;
    case kGettimeofday: result = callGettimeofday(r0); break;
    case kMmap: result = callMmap(r0); break;
    case kMunmap: result = callMunmap(r0, r1); break;
    case kSetpriority: result = os::setpriority(static_cast<int>(r0), static_cast<int>(r1), static_cast<int>(r2)) < 0 ? negated(errno) : 0; break;
    case kFsync: result = callFsync(r0); break;
    case kFlock: result = callFlock(r0, r1); break;
    case kNanosleep: result = callNanosleep(r0); break;
    case kGetcwd: result = callGetcwd(r0, r1); break;
    case kStat64:
    case kLstat64: result = callStat(r0, r1); break;
    case kFstat64: result = callFstat(r0, r1); break;
    default:
      fault("system call " + std::to_string(number) + " (swi " + hex(instruction & 0xFFFFFF) + ") is not served");
  }
  setReg(UC_ARM_REG_R0, static_cast<uint32_t>(result));
}

void onInterrupt(uc_engine*, uint32_t number, void*) {
  if (number == kExceptionSwi) {
    onSystemCall();
    return;
  }
  const uint32_t pc = reg(UC_ARM_REG_PC);
  uint32_t instruction = 0;
  readMemory(pc, &instruction, 4);
  switch (number) {
    case kExceptionUndefined: fault("undefined instruction " + hex(instruction) + " at " + hex(pc));
    case kExceptionBreakpoint: fault("breakpoint at " + hex(pc));
    case kExceptionPrefetchAbort:
    case kExceptionDataAbort: fault("memory abort near " + hex(pc));
    default: fault("processor exception " + std::to_string(number) + " at " + hex(pc));
  }
}

bool onInvalidMemory(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void*) {
  process.faulted = true;
  process.faultType = type;
  process.faultAddress = address;
  return false;
}

std::string describeFault(uc_err status) {
  if (status == UC_ERR_INSN_INVALID) {
    const uint32_t pc = reg(UC_ARM_REG_PC);
    uint32_t instruction = 0;
    readMemory(pc, &instruction, 4);
    return "undefined instruction " + hex(instruction) + " at " + hex(pc);
  }
  if (!process.faulted) return std::string("the emulator stopped: ") + unicorn->strerror(status);
  const std::string at = hex(process.faultAddress);
  switch (process.faultType) {
    case UC_MEM_FETCH_UNMAPPED: return "a jump outside the program's memory, to " + at;
    case UC_MEM_FETCH_PROT: return "a jump into memory that is not code, to " + at;
    case UC_MEM_WRITE_UNMAPPED: return "a write outside the program's memory, at " + at;
    case UC_MEM_WRITE_PROT: return "a write to read-only memory, at " + at;
    case UC_MEM_READ_UNMAPPED: return "a read outside the program's memory, at " + at;
    default: return "an access the program may not make, at " + at;
  }
}

// Cycle-timed figures: start-up runs to the first frame's start; a frame's
// work from its start to its pacing wait (the first busy loop after it).
void writeFigures(const char* what, uint64_t frame) {
  CycleTiming& t = *process.timing;
  const Arm920tCounters& now = t.cost.counters();
  const Arm920tCounters& was = t.segmentStart;
  if (t.out) {
    if (std::strcmp(what, "frame") == 0) std::fprintf(t.out, "frame %llu", static_cast<unsigned long long>(frame));
    else std::fputs(what, t.out);
    std::fprintf(t.out, " insns=%llu cycles=%llu imiss=%llu dmiss=%llu writebacks=%llu uncached=%llu bufferstall=%llu"
                 " regs=%llu oscalls=%llu\n",
                 static_cast<unsigned long long>(now.instructions - was.instructions),
                 static_cast<unsigned long long>(now.cycles - was.cycles),
                 static_cast<unsigned long long>(now.instructionMisses - was.instructionMisses),
                 static_cast<unsigned long long>(now.dataMisses - was.dataMisses),
                 static_cast<unsigned long long>(now.castouts - was.castouts),
                 static_cast<unsigned long long>(now.uncachedAccesses - was.uncachedAccesses),
                 static_cast<unsigned long long>(now.bufferStallCycles - was.bufferStallCycles),
                 static_cast<unsigned long long>(now.registerAccesses - was.registerAccesses),
                 static_cast<unsigned long long>(now.systemCalls - was.systemCalls));
  }
}

void onFrameStart(uc_engine*, uint64_t, uint32_t, void*) {
  CycleTiming& t = *process.timing;
  if (t.segment == CycleTiming::Segment::Startup) writeFigures("startup", 0);
  if (t.segment != CycleTiming::Segment::Frame) {
    t.segmentStart = t.cost.counters();
    t.segment = CycleTiming::Segment::Frame;
  }
}

void markPacing() {
  if (!process.timing) return;
  CycleTiming& t = *process.timing;
  if (t.segment != CycleTiming::Segment::Frame) return;
  writeFigures("frame", t.frames++);
  t.segment = CycleTiming::Segment::Wait;
}

// The emulator's registers as the cost model asks for them.
class ProgramRegisters final : public Arm940tRegisters {
 public:
  uint32_t reg(unsigned number) override {
    static constexpr int kIds[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                     UC_ARM_REG_R4,  UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                     UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
                                     UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR,  UC_ARM_REG_PC};
    return ::reg(kIds[number & 15]);
  }
  uint32_t cpsr() override { return ::reg(UC_ARM_REG_CPSR); }
};

void onInstruction(uc_engine*, uint64_t address, uint32_t, void*) {
  CycleTiming& t = *process.timing;
  uint32_t opcode = 0;
  const uint64_t at = address - t.codeStart;
  if (address >= t.codeStart && at + 4 <= t.code.size()) std::memcpy(&opcode, &t.code[at], 4);
  else readMemory(static_cast<uint32_t>(address), &opcode, 4);
  ProgramRegisters registers;
  t.cost.instruction(static_cast<uint32_t>(address), opcode, registers);
}

// Where a data access lands: the program's own memory is cached, the
// console's mapped memory is not, the register block is priced by its handlers.
bool isRegisterBlock(uint32_t address, Arm920tMemory& where) {
  where = Arm920tMemory::Cached;
  if (address < kMappingsBase || address >= process.nextMapping) return false;
  for (const MappedRange& m : process.mappings) {
    if (address - m.address >= m.bytes) continue;
    if (m.kind == Mapping::Registers) return true;
    if (m.kind == Mapping::Memory) where = Arm920tMemory::Uncached;
  }
  return false;
}

void onAccess(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void*) {
  Arm920tMemory where;
  if (isRegisterBlock(static_cast<uint32_t>(address), where)) return;
  if (type == UC_MEM_WRITE) process.timing->cost.store(static_cast<uint32_t>(address), static_cast<uint32_t>(size), where);
  else process.timing->cost.load(static_cast<uint32_t>(address), where);
}

// The register seam's loops: entered, they are passed as the PC build passes
// them, and the call returns at once. A loop over anything but the register
// block runs as instructions.
void returnFromCall() { setReg(UC_ARM_REG_PC, reg(UC_ARM_REG_LR)); }

void onCpuSpin(uc_engine*, uint64_t, uint32_t, void*) {
  const HostCall call;
  markPacing();
  clockSpin(static_cast<int32_t>(reg(UC_ARM_REG_R0)));
  returnFromCall();
}

// The fifth argument (the spin count) is on the stack.
int32_t fifthArgument() {
  int32_t n = 0;
  readMemory(reg(UC_ARM_REG_SP), &n, 4);
  return n;
}

void onSpinWhileCountWithin(uc_engine*, uint64_t, uint32_t, void*) {
  const HostCall call;
  markPacing();
  if (process.registerBlock == 0 || reg(UC_ARM_REG_R0) != process.registerBlock) return;
  simSpinWhileCountWithin(reg(UC_ARM_REG_R1), reg(UC_ARM_REG_R2), reg(UC_ARM_REG_R3), fifthArgument());
  returnFromCall();
}

void onSpinWhileBitsEqual(uc_engine*, uint64_t, uint32_t, void*) {
  const HostCall call;
  markPacing();
  if (process.registerBlock == 0 || reg(UC_ARM_REG_R0) != process.registerBlock) return;
  simSpinWhileBitsEqual(reg(UC_ARM_REG_R1), static_cast<uint16_t>(reg(UC_ARM_REG_R2)),
                        static_cast<uint16_t>(reg(UC_ARM_REG_R3)), fifthArgument());
  returnFromCall();
}

void onReport(uc_engine*, uint64_t, uint32_t, void*) {
  const HostCall call;
  std::string line;
  if (readString(reg(UC_ARM_REG_R0), line)) os::report(line.c_str());
  returnFromCall();
}

bool hookAt(const char* symbol, void* callback, std::string& error) {
  const uint32_t address = findSymbol(process.image, symbol);
  if (address == 0) {
    error = "no symbol " + std::string(symbol) + ": the program's waits cannot be timed";
    return false;
  }
  uc_hook hook;
  if (unicorn->hook_add(process.uc, &hook, UC_HOOK_CODE, callback, nullptr, address, address) != UC_ERR_OK) {
    error = "cannot watch " + std::string(symbol);
    return false;
  }
  return true;
}

bool mapSegments(const std::vector<uint8_t>& file, std::string& error) {
  uint32_t end = 0;
  uint32_t mappedEnd = 0;  // segments may share a page: the later maps only the rest
  for (const ElfSegment& s : process.image.segments) {
    const uint32_t first = std::max(pageDown(s.address), mappedEnd);
    const uint64_t last = pageUp(uint64_t{s.address} + s.memoryBytes);
    if (last > first) {
      int protection = UC_PROT_READ | (s.writable ? UC_PROT_WRITE : 0) | (s.executable ? UC_PROT_EXEC : 0);
      if (pageDown(s.address) < mappedEnd) protection = UC_PROT_ALL;  // sharing a page with the one before
      if (unicorn->mem_map(process.uc, first, last - first, protection) != UC_ERR_OK) {
        error = "segment at " + hex(s.address) + " cannot be mapped";
        return false;
      }
      mappedEnd = static_cast<uint32_t>(last);
    }
    if (s.fileBytes && !writeMemory(s.address, file.data() + s.fileOffset, s.fileBytes)) {
      error = "segment at " + hex(s.address) + " cannot be loaded";
      return false;
    }
    end = std::max(end, s.address + s.memoryBytes);
  }
  process.breakStart = process.breakNow = end;
  process.breakMapped = static_cast<uint32_t>(pageUp(end));
  return true;
}

// The stack as the kernel leaves it at _start: argc, argv[] and a null, the
// environment and a null, the auxiliary vector, then the strings.
bool setUpStack(std::string& error) {
  const uint32_t bottom = kStackTop - kStackBytes;
  if (unicorn->mem_map(process.uc, bottom, kStackBytes, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK) {
    error = "no stack";
    return false;
  }
  const std::vector<std::string> arguments = {"./quibbo.gpe"};
  const std::vector<std::string> environment = {"HOME=/mnt/sd", "PATH=/bin:/sbin:/usr/bin", "TERM=linux"};
  uint32_t at = kStackTop - 16;
  std::vector<uint32_t> argumentAddresses, environmentAddresses;
  auto putString = [&](const std::string& s) {
    at -= static_cast<uint32_t>(s.size() + 1);
    writeMemory(at, s.c_str(), static_cast<uint32_t>(s.size() + 1));
    return at;
  };
  for (const std::string& s : arguments) argumentAddresses.push_back(putString(s));
  for (const std::string& s : environment) environmentAddresses.push_back(putString(s));
  constexpr uint32_t kAuxNull = 0, kAuxPageSize = 6, kAuxEntry = 9;
  std::vector<uint32_t> words = {static_cast<uint32_t>(arguments.size())};
  words.insert(words.end(), argumentAddresses.begin(), argumentAddresses.end());
  words.push_back(0);
  words.insert(words.end(), environmentAddresses.begin(), environmentAddresses.end());
  words.push_back(0);
  for (uint32_t w : {kAuxPageSize, kPageBytes, kAuxEntry, process.image.entry, kAuxNull, 0u}) words.push_back(w);
  at = (at - static_cast<uint32_t>(words.size() * 4)) & ~7u;
  writeMemory(at, words.data(), static_cast<uint32_t>(words.size() * 4));
  setReg(UC_ARM_REG_SP, at);
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// The cycle-timed mode's hooks: every instruction and data access priced.
bool timeByCycles(const std::vector<uint8_t>& file, const DeviceImageOptions& options, std::string& error) {
  process.timing = std::make_unique<CycleTiming>();
  CycleTiming& t = *process.timing;
  for (const ElfSegment& s : process.image.segments) {
    if (s.executable && t.code.empty()) {
      t.codeStart = s.address;
      t.code.assign(file.begin() + s.fileOffset, file.begin() + s.fileOffset + s.fileBytes);
    }
  }
  if (!options.costPath.empty() && !(t.out = std::fopen(options.costPath.c_str(), "w"))) {
    error = "cannot write " + options.costPath + ": " + std::strerror(errno);
    return false;
  }
  uc_hook hook;
  if (unicorn->hook_add(process.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onInstruction), nullptr, 1, 0) !=
          UC_ERR_OK ||
      unicorn->hook_add(process.uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onAccess),
                        nullptr, 1, 0) != UC_ERR_OK) {
    error = "cannot watch the program's instructions";
    return false;
  }
  return hookAt(kRunFrame, reinterpret_cast<void*>(onFrameStart), error);
}

bool deviceImageLoad(const std::string& path, const DeviceImageOptions& options, std::string& error) {
  process = {};
  const size_t slash = path.rfind('/');
  process.name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<uint8_t> file;
  if (!readFile(path, file)) {
    error = path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  if (!parseElfImage(file.data(), file.size(), process.image, error)) {
    error = path + ": " + error;
    return false;
  }
  if (process.image.symbols.empty()) {
    std::ifstream list(path + ".symbols");
    std::stringstream text;
    text << list.rdbuf();
    parseSymbolList(text.str(), process.image.symbols);
  }
  if (!unicorn && !(unicorn = unicornLibrary(error))) {
    error = "main processor emulator: " + error;
    return false;
  }
  uc_err status = unicorn->open(UC_ARCH_ARM, UC_MODE_ARM, &process.uc);
  // The ARM925T: an ARMv4T core like the console's ARM920T, so an instruction
  // the console lacks is undefined here too.
  if (status == UC_ERR_OK) status = unicorn->ctl(process.uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_TI925T);
  if (status == UC_ERR_OK) status = unicorn->ctl(process.uc, UC_CTL_WRITE(UC_CTL_UC_USE_EXITS, 1), 1);
  uc_hook hook;
  if (status == UC_ERR_OK)
    status = unicorn->hook_add(process.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), nullptr, 1, 0);
  if (status == UC_ERR_OK)
    status = unicorn->hook_add(process.uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(onInvalidMemory),
                               nullptr, 1, 0);
  if (status != UC_ERR_OK) {
    error = std::string("main processor emulator: ") + unicorn->strerror(status);
    return false;
  }
  if (!mapSegments(file, error) || !setUpStack(error) ||
      !hookAt(kCpuSpin, reinterpret_cast<void*>(onCpuSpin), error) ||
      !hookAt(kSpinWhileCountWithin, reinterpret_cast<void*>(onSpinWhileCountWithin), error) ||
      !hookAt(kSpinWhileBitsEqual, reinterpret_cast<void*>(onSpinWhileBitsEqual), error) ||
      (findSymbol(process.image, kReport) && !hookAt(kReport, reinterpret_cast<void*>(onReport), error)) ||
      (options.cycleTimed && !timeByCycles(file, options, error))) {
    error = path + ": " + error;
    return false;
  }
  process.files[0] = process.files[1] = process.files[2] = {Descriptor::Terminal, -1};
  return true;
}

void deviceImageRun() {
  std::thread(watchForHang, process.uc).detach();  // the process ends by powering off
  uint32_t pc = process.image.entry;
  for (;;) {
    const uc_err status = unicorn->emu_start(process.uc, pc, 0, 0, 0);  // no end address: the exit list is empty
    if (hung.load())
      fault("no system call, register access or wait for " + std::to_string(kStuck.count()) + " s: the program hangs");
    if (status != UC_ERR_OK) fault(describeFault(status));
    pc = reg(UC_ARM_REG_PC);  // a hook moved the program on
  }
}

bool deviceImageRead(const char* symbol, uint32_t offset, void* out, uint32_t length) {
  if (!process.uc) return false;
  uint32_t address = 0;
  if (symbol && !(address = findSymbol(process.image, symbol))) return false;
  return readMemory(address + offset, out, length);
}
