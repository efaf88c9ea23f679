#pragma once
// The register seam: 8/16/32-bit accesses at byte offsets of the mapped
// register block. On the console these are volatile loads and stores; on the
// PC the simulated console answers each one (a timer read returns the current
// count, a write of the last display address register flips the picture).
#include <cstdint>

uint8_t regRead8(void* block, uint32_t offset);
uint16_t regRead16(void* block, uint32_t offset);
uint32_t regRead32(void* block, uint32_t offset);
void regWrite16(void* block, uint32_t offset, uint16_t value);
void regWrite32(void* block, uint32_t offset, uint32_t value);

// A counted busy loop of n iterations that touches no memory. On the PC the
// simulated console charges its time to the virtual clock.
void cpuSpin(int n);

// The pacing waits' inner loops: counted loops of n iterations, reading the
// register between them, while it holds the same. The first reads the 32-bit
// counter at offset and spins while it has moved on less than span from
// `from` (an unsigned difference, so a count that wrapped below `from` ends
// it); the second reads 16 bits and spins while (value & mask) == level. On
// the PC the simulated console passes the loop's time in a few steps when
// nothing but the clock can change what the register reads.
void spinWhileCountWithin(void* block, uint32_t offset, uint32_t from, uint32_t span, int n);
void spinWhileBitsEqual(void* block, uint32_t offset, uint16_t mask, uint16_t level, int n);
