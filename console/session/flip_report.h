#pragma once
// The lines a launcher prints after each flip: "--hash" and "--trace". Every
// front end prints them the same way, so replays on different targets compare
// line for line.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/trace.h"
#include "console/machine/frame_crc.h"
#include "console/machine/clock.h"

// The hash line, "FRAME MICROSECONDS CRC32" as printf's "%u %llu %08x\n" gives
// it, written out by hand: a real-clock run prints one a flip, and printf's
// reading of its format was most of what a line cost once lines leave in batches.
constexpr size_t kHashLineMax = 10 + 1 + 20 + 1 + 8 + 1;
size_t formatHashLine(char* line, uint32_t flips, uint64_t microseconds, uint32_t crc);

// The trace line's fields: the PC game's (formatTraceFields), or another
// program's that formats them alike.
using TraceFieldsFormat = int (*)(char* out, size_t size);

inline void printFlipReport(uint32_t flips, const uint16_t* shown, bool hash, bool trace,
                            TraceFieldsFormat traceFields = formatTraceFields) {
  if (hash) {
    char line[kHashLineMax];
    size_t length = formatHashLine(line, flips, clockHostNanoseconds() / 1000, shown ? frameCrc32(shown) : 0u);
    std::fwrite(line, 1, length, stdout);
  }
  if (trace) {
    char fields[256];
    traceFields(fields, sizeof fields);
    std::printf("%u %s\n", flips, fields);
  }
}
