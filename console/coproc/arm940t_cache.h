#pragma once
// One of the ARM940T's two 4 KB caches (the instruction cache and the data
// cache are built alike): four segments of 1 KB, the segment chosen by
// address bits [5:4]; a segment holds 64 lines of 16 bytes and is fully
// associative (64-way: any of its lines may hold any address that selects
// the segment). A read that misses loads the whole line; a write that misses
// leaves the cache as it is (the chip allocates on read misses only). A write
// that hits marks its line dirty: the co-processor's start-up makes its
// cached memory write-back.
//
// The line a miss replaces is picked at random within the segment, as the
// chip's freely clocked victim counter does; here a fixed-seed generator
// stands in for that counter, so a benchmark gives the same figure on every
// run. Empty lines (after the start-up's flush) are filled first.
#include <cstdint>

constexpr uint32_t kCacheLineBytes = 16;
constexpr uint32_t kCacheSegments = 4;           // chosen by address bits [5:4]
constexpr uint32_t kCacheLinesPerSegment = 64;   // 64-way
constexpr uint32_t kCacheBytes = kCacheLineBytes * kCacheSegments * kCacheLinesPerSegment;
static_assert(kCacheBytes == 4096, "the ARM940T's caches are 4 KB each");

struct CacheRead {
  bool hit = false;
  bool castout = false;  // the miss replaced a dirty line, which goes back to memory
};

class Arm940tCache {
 public:
  explicit Arm940tCache(uint32_t victimSeed);

  // A read of the byte at address; a miss loads its line.
  CacheRead read(uint32_t address);
  // A write to address: true on a hit, which dirties the line; a miss
  // changes nothing here.
  bool write(uint32_t address);
  // Forgets every line, dirty or not (the start-up's flush).
  void flush();

 private:
  // The way holding address's line in segment, or -1.
  int find(uint32_t segment, uint32_t tag) const;
  uint32_t nextVictim();

  // Line address (address / 16) with kValidTag set; 0 when empty.
  uint32_t tags_[kCacheSegments][kCacheLinesPerSegment];
  bool dirty_[kCacheSegments][kCacheLinesPerSegment];
  uint32_t filled_[kCacheSegments];  // lines in use; they fill from way 0 up
  uint32_t victimState_;
};
