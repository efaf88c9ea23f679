#pragma once
// The work-area pool that serves every allocation of the decoder. Blocks carry
// a three-word header (free-list link, size, marker); requests up to 16 KiB are
// rounded up to one of five size classes with a free list each, larger ones
// are carved to size and reused best-fit. Nothing is returned to the area
// before the next reset.
#include <stddef.h>
#include <stdint.h>

constexpr int kPoolClasses = 5;
constexpr uint32_t kPoolClassBytes[kPoolClasses] = {64, 256, 1024, 4096, 16384};
// In the header of every block that is handed out and not yet freed.
constexpr uint32_t kPoolMarker = 0x706F6F6Cu;
// The pool never grows past the control block.
constexpr uint32_t kPoolLimit = 0x200000u;

extern "C" {
void poolInit(uint32_t base);  // a co-processor address
void poolReset();
void* poolAlloc(size_t size);
void* poolCalloc(size_t count, size_t size);
void* poolRealloc(void* block, size_t size);
void poolFree(void* block);
}

// What the pool does when a request does not fit below kPoolLimit: call this
// (which must not return), or, with none set, answer null.
using PoolExhaustedHandler = void (*)();
void poolSetExhaustedHandler(PoolExhaustedHandler handler);

// The end of the area: kPoolLimit unless lowered (tests exhaust the pool
// early this way); never above kPoolLimit.
void poolSetLimit(uint32_t limit);

// Where the next block would be carved: everything from the base up to here
// has been used since the last reset.
uint32_t poolTop();

#ifndef QUIBBO_COPROC_IMAGE
// The pool's own variables (co-processor addresses only), for a console
// state on the PC.
size_t poolStateBytes();
void poolSaveState(uint8_t* to);
void poolRestoreState(const uint8_t* from);
#endif
