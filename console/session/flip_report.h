#pragma once
// The lines a launcher prints after each flip: "--hash" and "--trace". Every
// front end prints them the same way, so replays on different targets compare
// line for line.
#include <cstdint>
#include <cstdio>

#include "game/trace.h"
#include "console/machine/frame_crc.h"
#include "console/machine/clock.h"

inline void printFlipReport(uint32_t flips, const uint16_t* shown, bool hash, bool trace) {
  if (hash) {
    unsigned long long us = clockHostNanoseconds() / 1000;
    std::printf("%u %llu %08x\n", flips, us, shown ? frameCrc32(shown) : 0u);
  }
  if (trace) {
    char fields[256];
    formatTraceFields(fields, sizeof fields);
    std::printf("%u %s\n", flips, fields);
  }
}
