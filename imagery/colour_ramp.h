#pragma once
// A colour ramp: up to 30 colour stops along positions 0..4096, expanded into
// 512-entry tables (one entry per 8 positions) so that a lookup is a shift, a
// clamp and a read. A ramp can also cross-fade, entry by entry, towards
// another ramp.
//
// Channels are Fp16 (the integer part is the 8-bit level), positions
// 0..4096, fade steps Fp16 per fade unit.
#include <cstdint>

#include "platform/fixed_point.h"

constexpr int kRampEntries = 512;
constexpr int kRampMaxStops = 30;
constexpr int32_t kRampEnd = 4096;  // the position of a ramp's last stop

// RGB565 from three Fp16 channels: bits 19..23 of red and blue, 18..23 of green.
constexpr uint16_t packRgb565(int32_t red, int32_t green, int32_t blue) {
  return static_cast<uint16_t>(((static_cast<uint32_t>(red) >> 19 & 0x1f) << 11) |
                               ((static_cast<uint32_t>(green) >> 18 & 0x3f) << 5) |
                               (static_cast<uint32_t>(blue) >> 19 & 0x1f));
}

struct ColourRamp {
  int32_t redFp16[kRampEntries];  // the channels of each table entry
  int32_t greenFp16[kRampEntries];
  int32_t blueFp16[kRampEntries];
  uint16_t packed[kRampEntries]; // the same entries as RGB565
  int32_t stopCount;
  int32_t stopRedFp16[kRampMaxStops];
  int32_t stopGreenFp16[kRampMaxStops];
  int32_t stopBlueFp16[kRampMaxStops];
  int32_t stopPos[kRampMaxStops];    // 0..4096, non-decreasing
  int32_t fadeRedFp16[kRampEntries];     // step per fade unit towards the target
  int32_t fadeGreenFp16[kRampEntries];
  int32_t fadeBlueFp16[kRampEntries];

  // Empties the stop list; the tables keep their contents until the next build.
  void reset();
  // Appends a stop (Fp16 channels, position 0..4096); ignored when 30 stops
  // are in use. Does not build.
  void addStop(int32_t red, int32_t green, int32_t blue, int32_t pos);
  // Expands the stops into the tables; fewer than two stops build nothing.
  void build();
  // Fade steps towards the target's tables over the given number of fade
  // units (steps >= 1; the game uses 1024).
  void setFadeTowards(const ColourRamp& target, int32_t steps);

  // The RGB565 colour at a position; 4088 and above read the last entry.
  uint16_t colourAt(int32_t pos) const { return packed[entryAt(pos)]; }
  // The colour at a position after t fade units towards the fade target.
  uint16_t fadedColourAt(int32_t pos, int32_t t) const {
    int k = entryAt(pos);
    // Unsigned: the sums wrap rather than overflow if a caller goes past the fade.
    uint32_t units = static_cast<uint32_t>(t);
    uint32_t r = static_cast<uint32_t>(redFp16[k]) + units * static_cast<uint32_t>(fadeRedFp16[k]);
    uint32_t g = static_cast<uint32_t>(greenFp16[k]) + units * static_cast<uint32_t>(fadeGreenFp16[k]);
    uint32_t b = static_cast<uint32_t>(blueFp16[k]) + units * static_cast<uint32_t>(fadeBlueFp16[k]);
    return static_cast<uint16_t>((r >> 19 & 0x1f) << 11 | (g >> 18 & 0x3f) << 5 | (b >> 19 & 0x1f));
  }

 private:
  // Entry pos >> 3, clamped to 511 (a negative position, which no caller
  // passes, also lands on 511 rather than outside the table).
  static int entryAt(int32_t pos) {
    uint32_t k = static_cast<uint32_t>(pos) >> 3;
    return static_cast<int>(k < kRampEntries ? k : kRampEntries - 1);
  }
};
