#pragma once
// The per-flip frame check: CRC-32 as zlib and PNG compute it (reflected
// polynomial 0xEDB88320, initial and final value 0xFFFFFFFF), the same on
// every target.
#include <cstddef>
#include <cstdint>
#include <span>

// Continues a CRC-32 (0 to start) over the bytes.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t length);
// CRC-32 of the 320 x 240 RGB565 frame's bytes (little-endian pixels).
uint32_t frameCrc32(const uint16_t* frame);

// Every way this build has of computing crc32Update, slowest first, for the
// tests and benchmarks: crc32Update takes the last the processor supports.
// Each gives the same values for any length (runs too short for a method go
// to a smaller one).
struct CrcMethod {
  const char* name;
  uint32_t (*update)(uint32_t crc, const uint8_t* data, size_t length);
  bool (*supported)();
};
std::span<const CrcMethod> crc32Methods();
