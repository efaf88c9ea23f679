#pragma once
// The simulated console: the handheld's memory, registers, devices and clock,
// played by software so the unchanged game code runs on the PC.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "console/machine/clock.h"
#include "platform/register_map.h"

struct ConsoleConfig {
  ClockKind clock = ClockKind::Virtual;
  uint32_t timerStart = 0;  // raw timer count at power-on
};

// Physical layout of the console's shared memory window.
constexpr uint32_t kFramebufferPhysical[2] = {0x03101000u, 0x03381000u};

// The console's state as the front ends see it.
struct CoprocControl {
  uint16_t resetRegister;  // last value written to the reset control
  bool clockRunning;       // bit 0 of the clock enables
  bool running() const;    // released from reset and clocked
};

// The values the game reads from outside its own program: the timer, the
// vertical-sync input (port B) and the buttons and joystick (ports C, D, M).
// In the real clock they depend on the host's timing, so a recording keeps
// them and a playback serves them again.
enum class ConsoleRead : uint8_t { Timer, PortB, PortC, PortD, PortM };
constexpr int kConsoleReadKinds = 5;

struct ConsoleHooks {
  // After every flip: the flip count (1 = first flip) and the frame now shown
  // (320 x 240 RGB565), or null if the shown address is outside memory.
  std::function<void(uint32_t flips, const uint16_t* shown)> onFlip;
  // Once, before the process ends: finish captures, stop threads. The hook
  // may turn the exit status into a failure (an output could not be written).
  std::function<void(int& status)> onPowerOff;
  // Every 16-bit register write, before it takes effect (for tests and tracing).
  std::function<void(uint32_t offset, uint16_t value)> onRegisterWrite;
  // Every read of a ConsoleRead register with the live value (the timer's
  // whole 32-bit count even for a 16-bit half); returns the value the game
  // gets. A recorder returns live, a player a recorded value.
  std::function<uint32_t(ConsoleRead kind, uint32_t live)> onRead;
  // The kinds onRead is called for (bit 1 << kind); the others read live.
  uint8_t onReadKinds = (1u << kConsoleReadKinds) - 1;
  // Every call of the OS seam on a device file, as one line ("ioctl 1001
  // 0x4602 -> 0"; a failure ends "-> error N"), for tests and tracing.
  std::function<void(const char* line)> onDeviceCall;
  // When the game changes the co-processor's reset or clock.
  std::function<void(const CoprocControl&)> onCoprocControl;
};

void consolePowerOn(const ConsoleConfig& config);
// Power-ons in this process so far (1 after the first).
uint32_t consolePowerOns();
// The hooks, cleared at power-on; each front end or engine sets its own.
ConsoleHooks& consoleHooks();
// Ends the process with the given status after the power-off hook.
[[noreturn]] void consolePowerOff(int status);

// Input: pressed joystick contacts (bit n as in the input module) and pressed
// buttons (ButtonFlags bits).
void consoleSetInput(uint8_t pressedContacts, uint32_t pressedButtons);

uint32_t consoleFlipCount();
uint32_t consoleShownAddress();
// The shared window (physical 0x03000000, 0xF80000 bytes).
uint8_t* consoleSharedWindow();
// A pointer to physical memory inside the shared window, or null.
uint8_t* consolePhysical(uint32_t address, uint32_t length);
CoprocControl consoleCoprocControl();
int consolePriority();
const char* consoleDirectory();  // last directory the game changed to

// Called by the register seam.
uint8_t simRegisterRead8(uint32_t offset);
uint16_t simRegisterRead16(uint32_t offset);
uint32_t simRegisterRead32(uint32_t offset);
void simRegisterWrite16(uint32_t offset, uint16_t value);
void simRegisterWrite32(uint32_t offset, uint32_t value);
// The pacing loops of the seam (see platform/mmio.h).
void simSpinWhileCountWithin(uint32_t offset, uint32_t from, uint32_t span, int n);
void simSpinWhileBitsEqual(uint32_t offset, uint16_t mask, uint16_t level, int n);
uint8_t* simRegisterBlock();

// Memory lent to the game for its tables (the OS seam's allocate), kept by
// the console in the order lent, so a saved state can carry what they hold.
void* consoleAllocate(size_t bytes);  // null when there is none
void consoleRelease(void* block);
struct ConsoleHeapBlock {
  uint8_t* data;
  size_t size;
};
size_t consoleHeapBlockCount();
ConsoleHeapBlock consoleHeapBlock(size_t index);
// Counts every block lent and given back since the program began.
uint64_t consoleHeapChanges();

// The console's part of a state: the register block, the input, the flips
// and what the game told the OS. The front end's hooks stay as they are.
struct ConsoleSnapshot {
  uint8_t registers[regs::kBlockSize];
  uint8_t pressedContacts;
  uint32_t pressedButtons;
  uint32_t flips;
  uint32_t shownAddress;
  int32_t priority;
};
void consoleSave(ConsoleSnapshot& snapshot, std::string& directory);
void consoleRestore(const ConsoleSnapshot& snapshot, const std::string& directory);
