// The console's side of the register seam: volatile loads and stores into the
// mapping of the register block, so every call reaches the hardware.
#include "platform/mmio.h"

namespace {
template <typename T>
volatile T* at(void* block, uint32_t offset) {
  return reinterpret_cast<volatile T*>(static_cast<volatile uint8_t*>(block) + offset);
}
}  // namespace

uint8_t regRead8(void* block, uint32_t offset) { return *at<uint8_t>(block, offset); }
uint16_t regRead16(void* block, uint32_t offset) { return *at<uint16_t>(block, offset); }
uint32_t regRead32(void* block, uint32_t offset) { return *at<uint32_t>(block, offset); }
void regWrite16(void* block, uint32_t offset, uint16_t value) { *at<uint16_t>(block, offset) = value; }
void regWrite32(void* block, uint32_t offset, uint32_t value) { *at<uint32_t>(block, offset) = value; }

// Counts n down in a register; the empty asm keeps the compiler from folding
// the loop away. A count below 1 runs once, as on the PC. Never inlined: the
// device cost counter finds the start of a frame's pacing wait by this
// function's address.
[[gnu::noinline]] void cpuSpin(int n) {
  do {
    asm volatile("" : "+r"(n));
  } while (--n > 0);
}

void spinWhileCountWithin(void* block, uint32_t offset, uint32_t from, uint32_t span, int n) {
  while (regRead32(block, offset) - from < span) cpuSpin(n);
}

void spinWhileBitsEqual(void* block, uint32_t offset, uint16_t mask, uint16_t level, int n) {
  while ((regRead16(block, offset) & mask) == level) cpuSpin(n);
}
