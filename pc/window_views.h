#pragma once
// The console's shared memory as two views of the same pages: the host's (the
// co-processor engines, the console's own reads of frames) and the game's (what
// its mmap of the device files returns). With two views, part of the game's
// view can be closed while the co-processor works on a thread of its own: the
// game's first touch there then waits for that work to end and goes on as if
// the work had taken no time, which is what the virtual clock promises.
// Where the host cannot map memory twice (or has no threads) both views are
// one plain block and nothing can be closed.
#include <cstddef>
#include <cstdint>

struct WindowViews {
  uint8_t* host = nullptr;
  uint8_t* game = nullptr;  // the same as host with a single view
  size_t bytes = 0;
};

// Zeroed memory of the given size; false when there is none.
bool windowViewsCreate(size_t bytes, WindowViews& views);
void windowViewsRelease(WindowViews& views);

// Whether the game's view can be closed (two views, and the fault handler in place).
bool windowGuardAvailable(const WindowViews& views);

// Closes whole pages of the game's view over [offset, offset + length). The
// game's first access there calls waitForWork on the game's own thread, from
// the fault handler (so it may only wait on atomics, yield or sleep), then
// reopens the pages. False when nothing can be closed.
using GuardWait = void (*)();
bool windowGuardClose(const WindowViews& views, size_t offset, size_t length, GuardWait waitForWork);
// Whether the pages are still closed: the game has not touched them since.
bool windowGuardClosed();
// Reopens the pages without a touch (before a halt or a power-off).
void windowGuardOpen();
