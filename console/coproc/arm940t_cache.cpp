/*
 * Tracks which lines are cached and dirty, without their data. Both read and write split an
 * address into segment and tag, then search that segment's filled ways. Only a read miss brings a
 * line in.
 */
#include "console/coproc/arm940t_cache.h"

namespace {

constexpr uint32_t kLineShift = 4;     // 16-byte lines
constexpr uint32_t kSegmentMask = 3;   // address bits [5:4] after the line shift
constexpr uint32_t kValidTag = 0x80000000u;
static_assert((1u << kLineShift) == kCacheLineBytes, "line shift");
static_assert(kSegmentMask + 1 == kCacheSegments, "segment bits");

// The victim generator: a 32-bit linear congruential step (constants of
// Numerical Recipes); its top six bits pick one of the 64 lines.
constexpr uint32_t kVictimMultiplier = 1664525u;
constexpr uint32_t kVictimIncrement = 1013904223u;
constexpr uint32_t kVictimShift = 26;
static_assert((1u << (32 - kVictimShift)) == kCacheLinesPerSegment, "victim bits");

}  // namespace

Arm940tCache::Arm940tCache(uint32_t victimSeed) : victimState_(victimSeed) { flush(); }

// victimState_ is kept, so replacements after a flush continue the same sequence.
void Arm940tCache::flush() {
  for (uint32_t s = 0; s < kCacheSegments; ++s) {
    for (uint32_t w = 0; w < kCacheLinesPerSegment; ++w) {
      tags_[s][w] = 0;
      dirty_[s][w] = false;
    }
    filled_[s] = 0;
  }
}

int Arm940tCache::find(uint32_t segment, uint32_t tag) const {
  const uint32_t* ways = tags_[segment];
  for (uint32_t w = 0; w < filled_[segment]; ++w)
    if (ways[w] == tag) return static_cast<int>(w);
  return -1;
}

uint32_t Arm940tCache::nextVictim() {
  victimState_ = victimState_ * kVictimMultiplier + kVictimIncrement;
  return victimState_ >> kVictimShift;
}

CacheRead Arm940tCache::read(uint32_t address) {
  uint32_t line = address >> kLineShift;
  uint32_t segment = line & kSegmentMask;
  uint32_t tag = line | kValidTag;
  CacheRead result;
  if (find(segment, tag) >= 0) {
    result.hit = true;
    return result;
  }
  // The generator steps only when the segment is full; all segments share its sequence.
  uint32_t way = filled_[segment] < kCacheLinesPerSegment ? filled_[segment]++ : nextVictim();
  // Taken before the victim's tag and dirty flag are overwritten below.
  result.castout = tags_[segment][way] != 0 && dirty_[segment][way];
  tags_[segment][way] = tag;
  dirty_[segment][way] = false;
  return result;
}

bool Arm940tCache::write(uint32_t address) {
  uint32_t line = address >> kLineShift;
  uint32_t segment = line & kSegmentMask;
  int way = find(segment, line | kValidTag);
  // Way 0 is a valid hit, so only a negative result means a miss.
  if (way < 0) return false;
  dirty_[segment][way] = true;
  return true;
}
