#pragma once
// The queue between the sound device's drain (the game's thread) and the
// host's audio callback (the audio thread): one writer, one reader, no lock.
// The reader starts, and starts again after running dry, only once a cushion
// is queued, so the jitter of the game's frame loop is ridden out; running
// dry after that is an underrun, and frames that find the queue full are
// dropped. Both are counted.
#include <atomic>
#include <cstdint>
#include <memory>

struct AudioRingStats {
  uint32_t underruns = 0;       // times the reader ran dry after it had started
  uint64_t underrunFrames = 0;  // frames of silence played because of them
  uint64_t droppedFrames = 0;   // frames that found the queue full
};

class AudioRing {
 public:
  // Stereo 16-bit frames; capacity a power of two.
  AudioRing(uint32_t capacityFrames, uint32_t cushionFrames);
  // Writer: queues what fits, drops the rest.
  void push(const int16_t* samples, uint32_t frames);
  // Reader: fills exactly `frames` frames, with silence where there is no sound.
  void pull(int16_t* samples, uint32_t frames);
  uint32_t queuedFrames() const;
  AudioRingStats stats() const;

 private:
  uint32_t capacity_, cushion_;
  std::unique_ptr<int16_t[]> samples_;
  std::atomic<uint64_t> written_{0}, read_{0};  // frames, ever
  bool started_ = false;   // reader only
  bool everStarted_ = false;
  std::atomic<uint32_t> underruns_{0};
  std::atomic<uint64_t> underrunFrames_{0}, droppedFrames_{0};
};
