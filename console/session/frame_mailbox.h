#pragma once
// The hand-over of finished frames from the game's thread to the thread that
// shows them: three buffers (one being written, one waiting, one shown). The
// game never waits for the display; a frame not yet taken when the next one
// is posted is replaced by it, so the display always gets the newest.
#include <cstdint>
#include <memory>
#include <mutex>

struct FrameMailboxStats {
  uint64_t posted = 0;
  uint64_t taken = 0;
  uint64_t replaced = 0;  // posted frames never taken: a newer one came first
};

class FrameMailbox {
 public:
  explicit FrameMailbox(uint32_t pixels);
  // Game thread: copies the frame in (outside the lock) and makes it the
  // waiting one.
  void post(const uint16_t* frame);
  // Display thread: the newest frame posted since the last take, or null.
  // The pixels stay valid until the next take.
  const uint16_t* takeNewest();
  FrameMailboxStats stats() const;

 private:
  uint32_t pixels_;
  std::unique_ptr<uint16_t[]> buffers_;
  int writing_ = 0, waiting_ = 1, shown_ = 2;
  bool fresh_ = false;  // the waiting buffer holds a frame not yet taken
  mutable std::mutex mutex_;
  FrameMailboxStats stats_;
};
