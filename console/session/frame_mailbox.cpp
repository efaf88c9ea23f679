#include "console/session/frame_mailbox.h"

#include <cstring>
#include <utility>

FrameMailbox::FrameMailbox(uint32_t pixels) : pixels_(pixels), buffers_(new uint16_t[pixels * 3]()) {}

void FrameMailbox::post(const uint16_t* frame) {
  std::memcpy(buffers_.get() + writing_ * pixels_, frame, pixels_ * sizeof(uint16_t));
  std::lock_guard<std::mutex> lock(mutex_);
  std::swap(writing_, waiting_);
  if (fresh_) ++stats_.replaced;
  fresh_ = true;
  ++stats_.posted;
}

const uint16_t* FrameMailbox::takeNewest() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fresh_) return nullptr;
  std::swap(shown_, waiting_);
  fresh_ = false;
  ++stats_.taken;
  return buffers_.get() + shown_ * pixels_;
}

FrameMailboxStats FrameMailbox::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}
