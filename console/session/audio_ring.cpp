#include "console/session/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kUnitStep = 1 << 16;          // one frame, 16.16
constexpr int32_t kMaxStepChange = 328;         // 0.5% of a frame, 16.16

}  // namespace

AudioRing::AudioRing(uint32_t capacityFrames, uint32_t cushionFrames, bool rateMatching)
    : capacity_(capacityFrames),
      cushion_(cushionFrames),
      rateMatching_(rateMatching),
      samples_(new int16_t[capacityFrames * 2]()) {}

// The full 0.5% once the queue is a quarter of the cushion away from it: a
// card 0.1% off settles within ~100 frames of the cushion.
int32_t AudioRing::frameStep(uint32_t queued) const {
  if (!rateMatching_) return kUnitStep;
  int64_t distance = static_cast<int64_t>(queued) - cushion_;
  int64_t change = distance * kMaxStepChange * 4 / std::max<int64_t>(cushion_, 4);
  return kUnitStep + static_cast<int32_t>(std::clamp<int64_t>(change, -kMaxStepChange, kMaxStepChange));
}

void AudioRing::push(const int16_t* samples, uint32_t frames) {
  uint64_t written = written_.load(std::memory_order_relaxed);
  uint64_t read = read_.load(std::memory_order_acquire);
  uint32_t room = capacity_ - static_cast<uint32_t>(written - read);
  uint32_t taken = std::min(frames, room);
  for (uint32_t i = 0; i < taken; ++i) {
    uint32_t at = static_cast<uint32_t>((written + i) & (capacity_ - 1));
    samples_[at * 2] = samples[i * 2];
    samples_[at * 2 + 1] = samples[i * 2 + 1];
  }
  written_.store(written + taken, std::memory_order_release);
  if (taken < frames) droppedFrames_.fetch_add(frames - taken, std::memory_order_relaxed);
}

void AudioRing::pull(int16_t* samples, uint32_t frames) {
  uint64_t read = read_.load(std::memory_order_relaxed);
  uint32_t queued = static_cast<uint32_t>(written_.load(std::memory_order_acquire) - read);
  if (!started_ && queued >= cushion_) {
    started_ = everStarted_ = true;
    fraction_ = 0;
  }
  uint32_t given = 0;
  if (started_) {
    const int32_t step = frameStep(queued);
    uint64_t position = fraction_;  // 16.16 frames from `read`
    for (; given < frames; ++given) {
      uint32_t whole = static_cast<uint32_t>(position >> 16);
      int32_t part = static_cast<int32_t>(position & 0xFFFF);
      if (whole >= queued || (part != 0 && whole + 1 >= queued)) break;
      const int16_t* a = &samples_[((read + whole) & (capacity_ - 1)) * 2];
      if (part == 0) {
        samples[given * 2] = a[0];
        samples[given * 2 + 1] = a[1];
      } else {
        const int16_t* b = &samples_[((read + whole + 1) & (capacity_ - 1)) * 2];
        for (int c = 0; c < 2; ++c)
          samples[given * 2 + c] = static_cast<int16_t>(a[c] + ((static_cast<int64_t>(b[c] - a[c]) * part) >> 16));
      }
      position += static_cast<uint64_t>(step);
    }
    uint32_t consumed = std::min(static_cast<uint32_t>(position >> 16), queued);
    fraction_ = consumed == queued ? 0 : static_cast<uint32_t>(position & 0xFFFF);
    read += consumed;
  }
  read_.store(read, std::memory_order_release);
  std::memset(samples + given * 2, 0, (frames - given) * 2 * sizeof(int16_t));
  if (started_ && given < frames) {
    started_ = false;
    underruns_.fetch_add(1, std::memory_order_relaxed);
  }
  if (everStarted_ && given < frames)
    underrunFrames_.fetch_add(frames - given, std::memory_order_relaxed);
}

uint32_t AudioRing::queuedFrames() const {
  return static_cast<uint32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

AudioRingStats AudioRing::stats() const {
  return {underruns_.load(std::memory_order_relaxed), underrunFrames_.load(std::memory_order_relaxed),
          droppedFrames_.load(std::memory_order_relaxed)};
}
