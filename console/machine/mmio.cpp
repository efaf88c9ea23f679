// The PC's side of the register seam: every access goes to the simulated
// register block, and busy loops are charged to the console's clock.
#include "platform/mmio.h"

#include "console/machine/console.h"

uint8_t regRead8(void*, uint32_t offset) { return simRegisterRead8(offset); }
uint16_t regRead16(void*, uint32_t offset) { return simRegisterRead16(offset); }
uint32_t regRead32(void*, uint32_t offset) { return simRegisterRead32(offset); }
void regWrite16(void*, uint32_t offset, uint16_t value) { simRegisterWrite16(offset, value); }
void regWrite32(void*, uint32_t offset, uint32_t value) { simRegisterWrite32(offset, value); }

void cpuSpin(int n) { clockSpin(n); }

void spinWhileCountWithin(void*, uint32_t offset, uint32_t from, uint32_t span, int n) {
  simSpinWhileCountWithin(offset, from, span, n);
}

void spinWhileBitsEqual(void*, uint32_t offset, uint16_t mask, uint16_t level, int n) {
  simSpinWhileBitsEqual(offset, mask, level, n);
}
