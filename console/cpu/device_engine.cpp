#include "console/cpu/device_engine.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/coproc/unicorn_library.h"
#include "console/cpu/arm920t_cost.h"
#include "console/cpu/device_calls.h"
#include "console/cpu/device_process.h"
#include "console/cpu/elf_image.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "platform/os.h"

namespace {

DeviceProcess& process = deviceProcess();

// The processor's exceptions, as the emulator numbers them.
constexpr uint32_t kExceptionUndefined = 1;
constexpr uint32_t kExceptionSwi = 2;
constexpr uint32_t kExceptionPrefetchAbort = 3;
constexpr uint32_t kExceptionDataAbort = 4;
constexpr uint32_t kExceptionBreakpoint = 7;
constexpr uint32_t kStackTop = kElfUserSpaceEnd;
constexpr uint32_t kStackBytes = 8u << 20;  // the default stack limit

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
// Cycle-timed, its work passes console time, and the emulation runs many
// times slower than the console (taking a 7 MB song is some 2 s of console
// work, minutes of host time): there it has hung after this long of console
// time without a call, which the instruction hook sees.
constexpr auto kStuck = std::chrono::seconds(10);
constexpr uint64_t kStuckCycles = kArm920tHz * 10;
constexpr auto kHangWatchStep = std::chrono::milliseconds(250);

std::atomic<bool> hung{false};  // the hang watch stopped the program

// On a thread of its own: stops the program once it has gone kStuck without
// a call into the console.
void watchForHang(uc_engine* uc) {
  uint64_t seen = hostCallsSoFar();
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(kHangWatchStep);
    const auto now = std::chrono::steady_clock::now();
    const uint64_t calls = hostCallsSoFar();
    if (calls != seen || inHostCall()) {
      seen = calls;
      quietSince = now;
    } else if (now - quietSince >= kStuck) {
      hung.store(true);
      emulator().emu_stop(uc);
      return;
    }
  }
}

// "undefined instruction WORD at ADDRESS" for the instruction at pc.
std::string undefinedInstruction(uint32_t pc) {
  uint32_t instruction = 0;
  readMemory(pc, &instruction, 4);
  return "undefined instruction " + hex(instruction) + " at " + hex(pc);
}

void onInterrupt(uc_engine*, uint32_t number, void*) {
  if (number == kExceptionSwi) {
    serveSystemCall();
    return;
  }
  const uint32_t pc = reg(UC_ARM_REG_PC);
  switch (number) {
    case kExceptionUndefined: fault(undefinedInstruction(pc));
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
  if (status == UC_ERR_INSN_INVALID) return undefinedInstruction(reg(UC_ARM_REG_PC));
  if (!process.faulted) return std::string("the emulator stopped: ") + emulator().strerror(status);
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
  if (t.cost.counters().cycles - t.chargedCycles > kStuckCycles)
    fault("no system call, register access or wait for " + std::to_string(kStuckCycles / kArm920tHz) +
          " s of console time: the program hangs");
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
  if (emulator().hook_add(process.uc, &hook, UC_HOOK_CODE, callback, nullptr, address, address) != UC_ERR_OK) {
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
      if (emulator().mem_map(process.uc, first, last - first, protection) != UC_ERR_OK) {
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
  if (emulator().mem_map(process.uc, bottom, kStackBytes, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK) {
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

// A program (or its symbol list) larger than the console's memory is none.
constexpr off_t kLargestFile = 64 << 20;

// The file's bytes; false with a line in error if it cannot be read. Opened
// without waiting (a FIFO in its place holds nothing up) and read only if it
// is a regular file.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  const char* problem = nullptr;
  if (fd < 0 || ::fstat(fd, &st) < 0) problem = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
  else if (st.st_size > kLargestFile) problem = "larger than the console's 64 MB of memory";
  if (!problem) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) {
        problem = n < 0 ? std::strerror(errno) : "cut short while read";
        break;
      }
      got += static_cast<size_t>(n);
    }
  }
  if (fd >= 0) ::close(fd);
  if (problem) error = path + ": " + problem;
  return problem == nullptr;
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
  if (emulator().hook_add(process.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onInstruction), nullptr, 1, 0) !=
          UC_ERR_OK ||
      emulator().hook_add(process.uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onAccess),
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
  if (!readFile(path, file, error)) return false;
  if (!parseElfImage(file.data(), file.size(), process.image, error)) {
    error = path + ": " + error;
    return false;
  }
  std::vector<uint8_t> list;
  std::string listError;  // no list: the missing symbols are named below
  if (process.image.symbols.empty() && readFile(path + ".symbols", list, listError))
    parseSymbolList(std::string(list.begin(), list.end()), process.image.symbols);
  if (!loadEmulator(error)) {
    error = "main processor emulator: " + error;
    return false;
  }
  uc_err status = emulator().open(UC_ARCH_ARM, UC_MODE_ARM, &process.uc);
  // The ARM925T: an ARMv4T core like the console's ARM920T, so an instruction
  // the console lacks is undefined here too.
  if (status == UC_ERR_OK) status = emulator().ctl(process.uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_TI925T);
  if (status == UC_ERR_OK) status = emulator().ctl(process.uc, UC_CTL_WRITE(UC_CTL_UC_USE_EXITS, 1), 1);
  uc_hook hook;
  if (status == UC_ERR_OK)
    status = emulator().hook_add(process.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), nullptr, 1, 0);
  if (status == UC_ERR_OK)
    status = emulator().hook_add(process.uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(onInvalidMemory),
                               nullptr, 1, 0);
  if (status != UC_ERR_OK) {
    error = std::string("main processor emulator: ") + emulator().strerror(status);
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
  if (!process.timing) std::thread(watchForHang, process.uc).detach();  // the process ends by powering off
  uint32_t pc = process.image.entry;
  for (;;) {
    const uc_err status = emulator().emu_start(process.uc, pc, 0, 0, 0);  // no end address: the exit list is empty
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
