#pragma once
// Records, in order, every store the code under test makes into chosen pages
// of memory: the pages are made read-only, each store faults, the handler
// lets that one instruction through (single step) and reports the address
// once the store has landed. x86-64 Linux only.
#include <cstddef>
#include <cstdint>

// Called from the trap handler right after a store: it must only copy plain
// data (the store interrupted is the code under test, never the allocator).
using StoreCallback = void (*)(uintptr_t address);

// Adds [begin, begin + length), widened to whole pages, to the watched
// memory (at most four ranges).
void recordStores(void* begin, size_t length, StoreCallback callback);
// Unwatches everything.
void stopRecordingStores();
