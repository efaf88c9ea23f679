#pragma once
// The queue between the sound device's drain (the game's thread) and the
// host's audio callback (the audio thread): one writer, one reader, no lock.
// The reader starts, and starts again after running dry, only once a cushion
// is queued, so the jitter of the game's frame loop is ridden out; running
// dry after that is an underrun, and frames that find the queue full are
// dropped. Both are counted.
//
// The host's sound card keeps its own clock, a little faster or slower than
// the console's (the host's monotonic clock): a few hundredths of a percent
// empty a cushion or fill the queue within minutes. With rate matching on,
// the reader steps through the queue up to 0.5% faster or slower (linear
// interpolation between frames), in proportion to how far the queue is from
// the cushion, so the queue settles near it; exactly on it, frames pass
// through unchanged.
#include <atomic>
#include <cstdint>
#include <memory>

// The cushion the window's and the page's sound output keep queued: 2,048
// frames, 46 ms at 44,100 Hz, two of the host device's 1,024-frame chunks, so a
// chunk that comes late or the jitter of the game's frame loop never runs the
// card dry.
constexpr uint32_t kHostSoundCushionFrames = 2048;

struct AudioRingStats {
  uint32_t underruns = 0;       // times the reader ran dry after it had started
  uint64_t underrunFrames = 0;  // frames of silence played because of them
  uint64_t droppedFrames = 0;   // frames that found the queue full
};

class AudioRing {
 public:
  // Stereo 16-bit frames; capacity a power of two.
  AudioRing(uint32_t capacityFrames, uint32_t cushionFrames, bool rateMatching = false);
  // Writer: queues what fits, drops the rest.
  void push(const int16_t* samples, uint32_t frames);
  // Reader: fills exactly `frames` frames, with silence where there is no sound.
  void pull(int16_t* samples, uint32_t frames);
  uint32_t queuedFrames() const;
  AudioRingStats stats() const;

 private:
  int32_t frameStep(uint32_t queued) const;  // frames per output frame, 16.16
  uint32_t capacity_, cushion_;
  bool rateMatching_;
  uint32_t fraction_ = 0;  // reader only: 0.16 position between the next two frames
  std::unique_ptr<int16_t[]> samples_;
  std::atomic<uint64_t> written_{0}, read_{0};  // frames, ever
  bool started_ = false;   // reader only
  bool everStarted_ = false;
  std::atomic<uint32_t> underruns_{0};
  std::atomic<uint64_t> underrunFrames_{0}, droppedFrames_{0};
};
