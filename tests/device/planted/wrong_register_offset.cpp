// A fault planted in the console build's OS seam: the register block is
// mapped a page past its physical address.
#include <cstddef>
#include <cstdint>

#include "platform/register_map.h"

extern "C" void* __real__ZN2os4mmapEjiiij(size_t length, int prot, int flags, int fd, uint32_t offset);

extern "C" void* __wrap__ZN2os4mmapEjiiij(size_t length, int prot, int flags, int fd, uint32_t offset) {
  constexpr uint32_t kPage = 0x1000;
  return __real__ZN2os4mmapEjiiij(length, prot, flags, fd, offset == regs::kBlockPhysical ? offset + kPage : offset);
}
