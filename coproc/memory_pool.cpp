#include "coproc/memory_pool.h"

#include <string.h>

#include "coproc/address.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUIBBO_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QUIBBO_POOL_POISON 1
#endif
#endif

namespace {

// The header is three words directly in front of the block. Blocks are 4-byte
// aligned on the co-processor; on the PC, where the decoder's records hold
// 8-byte pointers, the header sits at the end of a 16-byte span so that blocks
// are 8-byte aligned.
#ifdef QUIBBO_COPROC_IMAGE
constexpr uint32_t kAlign = 4;
constexpr uint32_t kHeaderSpan = 12;
#else
constexpr uint32_t kAlign = 8;
constexpr uint32_t kHeaderSpan = 16;
#endif
constexpr int kLargeList = kPoolClasses;

struct BlockHeader {
  uint32_t link;    // next block on the same free list (0: none)
  uint32_t size;    // class number 0-4, or the byte size of a large block
  uint32_t marker;  // kPoolMarker while handed out, 0 once freed
};

struct Pool {
  uint32_t limit;
  uint32_t base;
  uint32_t top;  // where the next block is carved
  uint32_t freeList[kPoolClasses + 1];  // head block of each class, then the large blocks
};

Pool pool = {kPoolLimit, 0, 0, {}};
PoolExhaustedHandler exhaustedHandler;

BlockHeader* headerOf(uint32_t block) {
  return coprocAt<BlockHeader>(block - static_cast<uint32_t>(sizeof(BlockHeader)));
}

uint32_t capacityOf(const BlockHeader* header) {
  return header->size < kPoolClasses ? kPoolClassBytes[header->size] : header->size;
}

// The AddressSanitizer build marks every byte of the work area that is not
// inside a handed-out block, so the decoder's overruns inside the pool show.
void markUsable(uint32_t block, uint32_t bytes) {
#ifdef QUIBBO_POOL_POISON
  ASAN_UNPOISON_MEMORY_REGION(coprocPointer(block - kHeaderSpan), bytes + kHeaderSpan);
#else
  (void)block, (void)bytes;
#endif
}

void markUsableRange(uint32_t from, uint32_t bytes) {
#ifdef QUIBBO_POOL_POISON
  ASAN_UNPOISON_MEMORY_REGION(coprocPointer(from), bytes);
#else
  (void)from, (void)bytes;
#endif
}

void markUnusable(uint32_t from, uint32_t bytes) {
#ifdef QUIBBO_POOL_POISON
  ASAN_POISON_MEMORY_REGION(coprocPointer(from), bytes);
#else
  (void)from, (void)bytes;
#endif
}

void* exhausted() {
  if (exhaustedHandler) exhaustedHandler();
  return nullptr;
}

// A new block of the given capacity from the top, or 0 if it would pass the limit.
uint32_t carve(size_t bytes) {
  if (pool.top > pool.limit || bytes > pool.limit - pool.top ||
      kHeaderSpan > pool.limit - pool.top - bytes)
    return 0;
  uint32_t block = pool.top + kHeaderSpan;
  pool.top = block + static_cast<uint32_t>(bytes);
  return block;
}

int classFor(size_t size) {
  for (int c = 0; c < kPoolClasses; ++c)
    if (size <= kPoolClassBytes[c]) return c;
  return -1;
}

uint32_t takeLarge(size_t size) {
  uint32_t best = 0, bestPrevious = 0, bestExcess = 0;
  for (uint32_t previous = 0, block = pool.freeList[kLargeList]; block;
       previous = block, block = headerOf(block)->link) {
    uint32_t capacity = headerOf(block)->size;
    if (capacity < size) continue;
    uint32_t excess = capacity - static_cast<uint32_t>(size);
    if (!best || excess < bestExcess) {
      best = block;
      bestPrevious = previous;
      bestExcess = excess;
    }
  }
  if (!best) return 0;
  uint32_t next = headerOf(best)->link;
  if (bestPrevious) headerOf(bestPrevious)->link = next;
  else pool.freeList[kLargeList] = next;
  return best;
}

}  // namespace

void poolSetExhaustedHandler(PoolExhaustedHandler handler) { exhaustedHandler = handler; }

void poolSetLimit(uint32_t limit) {
  pool.limit = limit < kPoolLimit ? limit : kPoolLimit;
  markUsableRange(pool.limit, kPoolLimit - pool.limit);
}

uint32_t poolTop() { return pool.top; }

extern "C" {

void poolInit(uint32_t base) {
  pool.base = base;
  pool.top = base;
  for (uint32_t& head : pool.freeList) head = 0;
  if (base < pool.limit) markUnusable(base, pool.limit - base);
}

void poolReset() { poolInit(pool.base); }

void* poolAlloc(size_t size) {
  int c = classFor(size);
  uint32_t block;
  if (c >= 0) {
    block = pool.freeList[c];
    if (block) {
      markUsable(block, kPoolClassBytes[c]);
      pool.freeList[c] = headerOf(block)->link;
    } else {
      block = carve(kPoolClassBytes[c]);
      if (!block) return exhausted();
      markUsable(block, kPoolClassBytes[c]);
    }
    headerOf(block)->size = static_cast<uint32_t>(c);
  } else {
    block = takeLarge(size);
    if (block) {
      markUsable(block, headerOf(block)->size);
    } else {
      if (size > pool.limit) return exhausted();
      uint32_t rounded = (static_cast<uint32_t>(size) + kAlign - 1) & ~(kAlign - 1);
      block = carve(rounded);
      if (!block) return exhausted();
      markUsable(block, rounded);
      headerOf(block)->size = rounded;
    }
  }
  BlockHeader* header = headerOf(block);
  header->link = 0;
  header->marker = kPoolMarker;
  return coprocPointer(block);
}

void* poolCalloc(size_t count, size_t size) {
  if (size && count > pool.limit / size) return exhausted();
  void* block = poolAlloc(count * size);
  if (block) memset(block, 0, count * size);
  return block;
}

// Only blocks inside the area carved so far, with the marker set, are ours.
static BlockHeader* liveHeader(void* block) {
  if (!block) return nullptr;
  uint32_t address = coprocAddress(block);
  if (address < pool.base + kHeaderSpan || address > pool.top || address % kAlign) return nullptr;
  BlockHeader* header = headerOf(address);
  return header->marker == kPoolMarker ? header : nullptr;
}

void* poolRealloc(void* block, size_t size) {
  void* moved = poolAlloc(size);
  BlockHeader* old = liveHeader(block);
  if (moved && old) {
    uint32_t bytes = capacityOf(old);
    uint32_t room = capacityOf(headerOf(coprocAddress(moved)));
    memcpy(moved, block, bytes < room ? bytes : room);
  }
  return moved;
}

void poolFree(void* block) {
  BlockHeader* header = liveHeader(block);
  if (!header) return;
  uint32_t address = coprocAddress(block);
  int list = header->size < kPoolClasses ? static_cast<int>(header->size) : kLargeList;
  header->marker = 0;
  header->link = pool.freeList[list];
  pool.freeList[list] = address;
  markUnusable(address, capacityOf(header));
}

}  // extern "C"

#ifndef QUIBBO_COPROC_IMAGE
size_t poolStateBytes() { return sizeof pool; }
void poolSaveState(uint8_t* to) { memcpy(to, &pool, sizeof pool); }
// The AddressSanitizer build's marks follow the blocks just put back (the
// work area's bytes are back by now): the blocks carved so far lie one after
// another from the base, each behind its header. The area the pool had before
// is usable again first; a pool never set up (base 0) marks nothing.
static void remarkPool(const Pool& before) {
#ifdef QUIBBO_POOL_POISON
  if (before.base && before.base < before.limit) markUsableRange(before.base, before.limit - before.base);
  if (!pool.base || pool.base >= pool.limit) return;
  markUsableRange(pool.base, pool.limit - pool.base);
  uint32_t at = pool.base;
  while (pool.top >= kHeaderSpan && at <= pool.top - kHeaderSpan) {
    const uint32_t block = at + kHeaderSpan;
    const BlockHeader* header = headerOf(block);
    const uint32_t capacity = capacityOf(header);
    if (capacity == 0 || capacity > pool.top - block) break;
    if (header->marker != kPoolMarker) markUnusable(block, capacity);
    at = block + capacity;
  }
  if (pool.top < pool.limit) markUnusable(pool.top, pool.limit - pool.top);
#else
  (void)before;
#endif
}

void poolRestoreState(const uint8_t* from) {
  const Pool before = pool;
  memcpy(&pool, from, sizeof pool);
  remarkPool(before);
}
#endif
