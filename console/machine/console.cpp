/*
 * Holds the whole state of the simulated console in one file-wide object and answers the game's
 * register accesses from it. Register reads and writes are masked to an aligned offset and
 * dispatched: input registers are computed from the clock and the pressed buttons, a few writes
 * trigger a flip or a co-processor notice, and the rest is stored bytes. Front ends listen and
 * step in through the hooks, which power-on clears. consolePowerOn must run before anything
 * touches the shared window, since that memory is allocated there. Save and restore copy the
 * registers and small fields directly, without running handlers or hooks.
 */
#include "console/machine/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include "console/machine/devices.h"
#include "platform/register_map.h"

namespace {

// The shared memory comes zeroed from calloc: a block this large is fresh
// pages from the OS, which are touched (and so cost) only where the game uses
// them, rather than all 15.5 MB filled at every power-on.
struct FreeMemory {
  void operator()(uint8_t* memory) const { std::free(memory); }
};

struct Console {
  std::unique_ptr<uint8_t[], FreeMemory> window;  // shared physical memory
  // Aligned because simRegisterBlock hands this array out as a mapping for direct halfword and
  // word access. Such accesses bypass the handlers: they see stored bytes, not the live timer or
  // buttons, and start no flip.
  alignas(4) uint8_t registers[regs::kBlockSize];
  ConsoleHooks hooks;
  uint8_t pressedContacts = 0;
  uint32_t pressedButtons = 0;
  uint32_t flips = 0;
  uint32_t shownAddress = 0;
  // Set before the power-off hook runs, so the hook is called at most once.
  bool poweringOff = false;
  int priority = 0;
  std::string directory;
  struct HeapBlock {
    std::unique_ptr<uint8_t[]> data;
    size_t size;
  };
  // Growing or erasing moves only the owning pointers, so the addresses lent to the game stay
  // valid.
  std::vector<HeapBlock> heap;
};

Console console;
uint32_t powerOns = 0;
uint64_t heapChanges = 0;  // blocks lent and given back, never reset

// The window's pages are first touched at power-on by the thousands (the
// co-processor's program and music, the framebuffers), and a page fault is
// dear on a virtual machine: 2 MB pages, where the kernel has them, make those
// a few dozen (some 20 ms less at every start of the launcher here).
void adviseHugePages(uint8_t* memory, size_t size) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = 2u << 20;
  // Rounds the start up and the end down to whole 2 MB pages inside the block. For memory at
  // 0x7f0000110010 and size 0xF80000, first is 0x7f0000200000 and end is 0x7f0001000000: seven
  // pages.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(kHugePage - 1);
  // A block that holds no whole huge page gives end <= first and is left alone. The result is
  // ignored because ordinary pages work as well.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // advice only
#else
  (void)memory;
  (void)size;
#endif
}

// Reads the stored bytes without handlers or hooks. memcpy avoids accessing a byte array through a
// uint16_t pointer; the offset must leave two bytes inside the block.
uint16_t stored16(uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, console.registers + offset, 2);
  return v;
}

void store16(uint32_t offset, uint16_t v) { std::memcpy(console.registers + offset, &v, 2); }

// Joins the two stored address halves, so 0x0310 and 0x1000 give 0x03101000. The count rises
// before the hook runs, which makes the first flip number 1.
void flip() {
  console.shownAddress = static_cast<uint32_t>(stored16(regs::kShownAddrHigh2)) << 16 |
                         stored16(regs::kShownAddrLow2);
  ++console.flips;
  const uint8_t* shown = consolePhysical(console.shownAddress, 320 * 240 * 2);
  if (console.hooks.onFlip) {
    // Taken before the hook, so the clock learns when the front end's work began.
    const uint64_t flippedNs = clockNanoseconds();
    console.hooks.onFlip(console.flips, reinterpret_cast<const uint16_t*>(shown));
    clockFrontEndWorkDone(flippedNs);
  }
}

bool watched(ConsoleRead kind) {
  // Both a hook and the kind's bit are needed. With onReadKinds at 5 (binary 101), Timer (0) and
  // PortC (2) are watched and PortB (1) is not.
  return console.hooks.onRead && (console.hooks.onReadKinds >> static_cast<int>(kind) & 1);
}

uint32_t seen(ConsoleRead kind, uint32_t live) { return watched(kind) ? console.hooks.onRead(kind, live) : live; }

uint32_t timerCount() { return seen(ConsoleRead::Timer, clockTimerCount()); }

void coprocControlChanged() {
  // The state is rebuilt from the registers, so callers must store the new value first. A write
  // that repeats the old value is reported too.
  if (console.hooks.onCoprocControl) console.hooks.onCoprocControl(consoleCoprocControl());
}

}  // namespace

bool CoprocControl::running() const {
  return !(resetRegister & regs::kCoprocResetHoldBit) && clockRunning;
}

void consolePowerOn(const ConsoleConfig& config) {
  // The previous window is freed here, so pointers obtained from it before this power-on are no
  // longer valid.
  console.window.reset(static_cast<uint8_t*>(std::calloc(physmem::kSharedWindowSize, 1)));
  if (!console.window) {
    std::fprintf(stderr, "quibbo: no memory for the console's %u bytes\n", physmem::kSharedWindowSize);
    std::abort();
  }
  adviseHugePages(console.window.get(), physmem::kSharedWindowSize);
  ++powerOns;
  std::memset(console.registers, 0, sizeof console.registers);
  // Pins of the GPIO ports read high when nothing pulls them low.
  store16(regs::kGpioPortB, 0xFFFF);
  store16(regs::kGpioPortC, 0xFFFF);
  store16(regs::kGpioPortD, 0xFFFF);
  store16(regs::kGpioPortM, 0xFFFF);
  // The clock enables stay zero from the memset, so running() is false until the game has written
  // them.
  store16(regs::kCoprocReset, regs::kCoprocResetHold);
  console.hooks = {};
  console.pressedContacts = 0;
  console.pressedButtons = 0;
  console.flips = 0;
  console.shownAddress = 0;
  console.poweringOff = false;
  console.priority = 0;
  console.directory.clear();
  console.heap.clear();
  // One step covers the whole clearing, however many blocks were dropped.
  ++heapChanges;
  // Must come before devicesReset, which reaches dspReset and registers the sound's time listener;
  // the other order would remove it again.
  clearTimeListeners();
  clockReset(config.clock, config.timerStart);
  devicesReset();
}

ConsoleHooks& consoleHooks() { return console.hooks; }
uint32_t consolePowerOns() { return powerOns; }

void consolePowerOff(int status) {
  if (!console.poweringOff) {
    // Marked first, so a hook that itself calls consolePowerOff goes straight to the exit instead
    // of recursing.
    console.poweringOff = true;
    if (console.hooks.onPowerOff) console.hooks.onPowerOff(status);
  }
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written out here.
  std::fflush(nullptr);
  std::_Exit(status);
}

void consoleSetInput(uint8_t pressedContacts, uint32_t pressedButtons) {
  console.pressedContacts = pressedContacts;
  console.pressedButtons = pressedButtons;
}

uint32_t consoleFlipCount() { return console.flips; }
uint32_t consoleShownAddress() { return console.shownAddress; }
uint8_t* consoleSharedWindow() { return console.window.get(); }

uint8_t* consolePhysical(uint32_t address, uint32_t length) {
  if (address < physmem::kSharedWindowBase) return nullptr;
  uint32_t offset = address - physmem::kSharedWindowBase;
  // Compares with the space left, because offset + length can wrap: offset 0x1000 with length
  // 0xFFFFFFFF would sum to 0xFFF and pass. An empty range exactly at the end is accepted.
  if (offset > physmem::kSharedWindowSize || length > physmem::kSharedWindowSize - offset)
    return nullptr;
  return console.window.get() + offset;
}

CoprocControl consoleCoprocControl() {
  return {stored16(regs::kCoprocReset),
          (stored16(regs::kClockEnable) & regs::kClockEnableCoproc) != 0};
}

int consolePriority() { return console.priority; }
// The pointer holds only until the directory is next changed, restored or cleared at power-on.
const char* consoleDirectory() { return console.directory.c_str(); }
void simSetPriority(int priority) { console.priority = priority; }
// The path replaces the old one as given; a relative path is not joined to it. It must not be
// null.
void simSetDirectory(const char* path) { console.directory = path; }

uint8_t* simRegisterBlock() { return console.registers; }

// The register block: one handler per register the game uses; every other
// offset is plain storage that reads back what was written.

uint16_t simRegisterRead16(uint32_t offset) {
  // With a power-of-two block size this wraps the offset into the block and clears bit 0, so an
  // odd offset reads the halfword containing it.
  offset &= regs::kBlockSize - 2;
  switch (offset) {
    case regs::kTimerCount:
      // Each half takes its own reading, so the count may carry between two 16-bit reads. A 32-bit
      // read avoids that.
      return static_cast<uint16_t>(timerCount());
    case regs::kTimerCount + 2:
      return static_cast<uint16_t>(timerCount() >> 16);
    case regs::kGpioPortB:  // vertical sync on bit 4, the other pins high
      return static_cast<uint16_t>(seen(ConsoleRead::PortB, static_cast<uint16_t>(
          ~(1u << regs::kVsyncBit) | (clockVsyncLevel() << regs::kVsyncBit))));
    case regs::kGpioPortC:  // buttons in bits 8-15, low when pressed
      // Pressed bits are inverted: button bit 8 alone gives 0xFEFF.
      return static_cast<uint16_t>(seen(ConsoleRead::PortC,
          static_cast<uint16_t>(~(console.pressedButtons & 0xFF00u))));
    case regs::kGpioPortD:  // buttons in bits 6, 7 and 11, low when pressed
      // Button bits 22, 23 and 27 land on pins 6, 7 and 11 after the shift; bit 22 alone gives
      // 0xFFBF.
      return static_cast<uint16_t>(seen(ConsoleRead::PortD,
          static_cast<uint16_t>(~((console.pressedButtons >> 16) & 0x08C0u))));
    case regs::kGpioPortM:  // joystick contacts, low when pressed
      return static_cast<uint16_t>(seen(ConsoleRead::PortM,
          static_cast<uint16_t>(0xFF00u | static_cast<uint8_t>(~console.pressedContacts))));
    default:
      return stored16(offset);
  }
}

uint8_t simRegisterRead8(uint32_t offset) {
  // Goes through the halfword handler, so a hook sees the full value even when one byte is wanted.
  uint16_t half = simRegisterRead16(offset & ~1u);
  return static_cast<uint8_t>((offset & 1) ? half >> 8 : half);
}

uint32_t simRegisterRead32(uint32_t offset) {
  offset &= regs::kBlockSize - 4;
  // One reading supplies both halves, so they belong together and a hook is asked once.
  if (offset == regs::kTimerCount) return timerCount();
  return simRegisterRead16(offset) | static_cast<uint32_t>(simRegisterRead16(offset + 2)) << 16;
}

// A read that only the clock decides (no hook watches it) lets the clock pass
// the whole loop; otherwise each read is made, as the game would.
void simSpinWhileCountWithin(uint32_t offset, uint32_t from, uint32_t span, int n) {
  offset &= regs::kBlockSize - 4;
  if (offset == regs::kTimerCount) clockTimerWaitBegins(from, span);
  if (offset == regs::kTimerCount && !watched(ConsoleRead::Timer)) {
    clockSpinWhileTimerWithin(from, span, n);
    return;
  }
  // Unsigned subtraction keeps this right across the timer's wrap. From 0xFFFFFFF0 with span 0x20,
  // count 5 is 0x15 past the start and still waits; count 0x10 is 0x20 past and ends the loop.
  while (simRegisterRead32(offset) - from < span) {
    if (offset == regs::kTimerCount) clockPollTimerWithin(from, span, n);
    else clockSpin(n);
  }
}

void simSpinWhileBitsEqual(uint32_t offset, uint16_t mask, uint16_t level, int n) {
  offset &= regs::kBlockSize - 2;
  constexpr uint16_t kVsyncMask = 1u << regs::kVsyncBit;
  // A level with bits outside the mask can never match, so such a loop ends at its first read and
  // must not take the sync shortcut.
  const bool syncOnly = offset == regs::kGpioPortB && mask == kVsyncMask && (level & ~kVsyncMask) == 0;
  if (syncOnly && !watched(ConsoleRead::PortB)) {
    clockSpinWhileVsyncLevel(level ? 1 : 0, n);
    return;
  }
  while ((simRegisterRead16(offset) & mask) == level) {
    if (syncOnly) clockPollVsyncLevel(level ? 1 : 0, n);
    else clockSpin(n);
  }
}

void simRegisterWrite16(uint32_t offset, uint16_t value) {
  offset &= regs::kBlockSize - 2;
  // Sees the masked offset, and also writes to input registers that are then ignored.
  if (console.hooks.onRegisterWrite) console.hooks.onRegisterWrite(offset, value);
  switch (offset) {
    case regs::kTimerCount:
    case regs::kTimerCount + 2:
    case regs::kGpioPortB:
    case regs::kGpioPortC:
    case regs::kGpioPortD:
    case regs::kGpioPortM:
      return;  // inputs: writes are ignored
    // Writing this half starts the flip, so the low half must already be stored or the frame is
    // taken from a mixed address.
    case regs::kShownAddrHigh2:
      store16(offset, value);
      flip();
      return;
    case regs::kCoprocReset:
    case regs::kClockEnable:
      store16(offset, value);
      coprocControlChanged();
      return;
    default:
      store16(offset, value);
      return;
  }
}

void simRegisterWrite32(uint32_t offset, uint32_t value) {
  offset &= regs::kBlockSize - 4;
  // Low half first, as two separate writes; the write hook is therefore called twice.
  simRegisterWrite16(offset, static_cast<uint16_t>(value));
  simRegisterWrite16(offset + 2, static_cast<uint16_t>(value >> 16));
}

void* consoleAllocate(size_t bytes) {
  // A request for zero bytes still gets a distinct non-null block, recorded with size 0. The
  // contents are not initialised.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
  if (!data) return nullptr;
  uint8_t* block = data.get();
  console.heap.push_back({std::move(data), bytes});
  ++heapChanges;
  return block;
}

void consoleRelease(void* block) {
  if (!block) return;
  // Null and pointers not on the list are ignored. Erasing keeps the order of the remaining blocks
  // but shifts their indexes down.
  for (auto it = console.heap.begin(); it != console.heap.end(); ++it) {
    if (it->data.get() == block) {
      console.heap.erase(it);
      ++heapChanges;
      return;
    }
  }
}

uint64_t consoleHeapChanges() { return heapChanges; }

size_t consoleHeapBlockCount() { return console.heap.size(); }

ConsoleHeapBlock consoleHeapBlock(size_t index) {
  // The index must be below consoleHeapBlockCount(). The console keeps ownership of the data.
  return {console.heap[index].data.get(), console.heap[index].size};
}

void consoleSave(ConsoleSnapshot& snapshot, std::string& directory) {
  // The shared window and the lent blocks are not part of this snapshot.
  std::memset(static_cast<void*>(&snapshot), 0, sizeof snapshot);  // padding too: equal consoles give equal states
  std::memcpy(snapshot.registers, console.registers, sizeof snapshot.registers);
  snapshot.pressedContacts = console.pressedContacts;
  snapshot.pressedButtons = console.pressedButtons;
  snapshot.flips = console.flips;
  snapshot.shownAddress = console.shownAddress;
  snapshot.priority = console.priority;
  directory = console.directory;
}

void consoleRestore(const ConsoleSnapshot& snapshot, const std::string& directory) {
  // Copied past the write handlers, so restoring causes no flip and no co-processor notice.
  std::memcpy(console.registers, snapshot.registers, sizeof console.registers);
  console.pressedContacts = snapshot.pressedContacts;
  console.pressedButtons = snapshot.pressedButtons;
  console.flips = snapshot.flips;
  console.shownAddress = snapshot.shownAddress;
  console.priority = snapshot.priority;
  console.directory = directory;
}
