#pragma once
// The lines a launcher prints after each flip: "--hash" and "--trace". Every
// front end prints them the same way, so replays on different targets compare
// line for line.
#include <cstdint>
#include <cstdio>

#include "game/trace.h"
#include "pc/frame_crc.h"
#include "pc/sim_clock.h"

// One flip's lines from what was taken at the flip: its console time, the
// shown frame's CRC and the trace fields (null without "--trace").
inline void printFlipLines(uint32_t flips, uint64_t consoleNs, bool hash, uint32_t crc, const char* traceFields) {
  if (hash) std::printf("%u %llu %08x\n", flips, static_cast<unsigned long long>(consoleNs / 1000), crc);
  if (traceFields) std::printf("%u %s\n", flips, traceFields);
}

inline void printFlipReport(uint32_t flips, const uint16_t* shown, bool hash, bool trace) {
  char fields[256];
  if (trace) formatTraceFields(fields, sizeof fields);
  printFlipLines(flips, clockNanoseconds(), hash, hash && shown ? frameCrc32(shown) : 0u, trace ? fields : nullptr);
}
