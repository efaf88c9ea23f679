#pragma once
// Co-processor addresses are window offsets. On the console the co-processor
// sees the shared window at its address 0; on the PC the same code runs over
// the simulated window array. This is the one place that turns one into the
// other.
#include <stdint.h>

#ifdef QUIBBO_COPROC_IMAGE
inline uint8_t* coprocPointer(uint32_t address) { return reinterpret_cast<uint8_t*>(address); }
inline uint32_t coprocAddress(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
#else
extern uint8_t* coprocWindowBase;
inline uint8_t* coprocPointer(uint32_t address) { return coprocWindowBase + address; }
inline uint32_t coprocAddress(const void* pointer) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(pointer) - coprocWindowBase);
}
// The PC engines and tests say where the window lies before running any of it.
void coprocSetWindow(uint8_t* base);
#endif

template <typename T>
T* coprocAt(uint32_t address) {
  return reinterpret_cast<T*>(coprocPointer(address));
}
