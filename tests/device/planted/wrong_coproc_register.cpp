// A fault planted in the console build's register seam: the co-processor's
// reset is written to the register after its own.
#include <cstdint>

#include "platform/register_map.h"

extern "C" void __real__Z10regWrite16Pvjt(void* block, uint32_t offset, uint16_t value);

extern "C" void __wrap__Z10regWrite16Pvjt(void* block, uint32_t offset, uint16_t value) {
  __real__Z10regWrite16Pvjt(block, offset == regs::kCoprocReset ? offset + 2 : offset, value);
}
