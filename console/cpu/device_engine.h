#pragma once
// The console's main processor, emulated: the console build of the game
// (quibbo.gpe, a static ARMv4T Linux executable) runs on a CPU emulator over
// the simulated console. The engine loads its segments, sets up the process
// as the console's kernel does, and serves its old-ABI system calls from the
// console's own device files, register block and clock:
//  - /dev/fb0, /dev/fb1, /dev/mem and /dev/dsp through the OS seam's PC side;
//    a mapping of /dev/mem is the console's shared window itself (the memory
//    the co-processor engine sees) or the register block, whose every access
//    goes to the simulated registers;
//  - plain files by their bare names in the data directory (the working
//    directory), nothing elsewhere;
//  - the busy loops of the register seam (cpuSpin and the two pacing loops),
//    found by their symbols, cost the console's clock what the PC build's do,
//    and a sleep costs its length: the same inputs give the same frames.
// The program's exit, or its exec of the menu, powers the console off; so does
// a fault (a system call not served, an undefined instruction, an access
// outside its memory), named in one line on standard error.
#include <cstdint>
#include <string>

// The exit status of a program stopped by a fault.
constexpr int kDeviceImageFault = 3;

struct DeviceImageOptions {
  // Cycle-timed: besides the waits, the program's own work passes console
  // time, as the ARM920T would spend it (console/cpu/arm920t_cost.h), so a
  // frame that would overrun its time on the console does here. For the
  // virtual clock; many times slower.
  bool cycleTimed = false;
  // Cycle-timed: where to write the cost of start-up (to the first frame) and
  // of each frame's work (from the frame's start to its pacing wait), one
  // line each: "startup ..." and "frame N insns=... cycles=... imiss=...".
  std::string costPath;
};

// Reads and checks the program. Its symbols come from its own symbol table or,
// when it was stripped, from PATH.symbols beside it (nm's output). False with
// one line in error if it cannot run. Call after consolePowerOn.
bool deviceImageLoad(const std::string& path, const DeviceImageOptions& options, std::string& error);
// Runs the loaded program until it powers the console off. Never returns.
[[noreturn]] void deviceImageRun();
// Copies length bytes of the running program's memory at the address of the
// symbol (a mangled name) plus offset, or at address itself when symbol is
// null; false if either is missing.
bool deviceImageRead(const char* symbol, uint32_t offset, void* out, uint32_t length);
