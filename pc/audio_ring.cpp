#include "pc/audio_ring.h"

#include <algorithm>
#include <cstring>

AudioRing::AudioRing(uint32_t capacityFrames, uint32_t cushionFrames)
    : capacity_(capacityFrames), cushion_(cushionFrames), samples_(new int16_t[capacityFrames * 2]()) {}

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
  if (!started_ && queued >= cushion_) started_ = everStarted_ = true;
  uint32_t given = started_ ? std::min(frames, queued) : 0;
  for (uint32_t i = 0; i < given; ++i) {
    uint32_t at = static_cast<uint32_t>((read + i) & (capacity_ - 1));
    samples[i * 2] = samples_[at * 2];
    samples[i * 2 + 1] = samples_[at * 2 + 1];
  }
  read_.store(read + given, std::memory_order_release);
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
