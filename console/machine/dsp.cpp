#include "console/machine/dsp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>

#include "console/session/output_file.h"
#include "console/machine/clock.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
// Drained frames are handed on in chunks, so the host's audio is not called
// for every few frames.
constexpr uint32_t kChunkFrames = kDspChunkFrames;
// A blocking write waits in steps of this many microseconds for room.
constexpr uint64_t kBlockingWaitUs = 1000;

struct Dsp {
  bool open = false;
  bool nonBlocking = false;
  bool playing = false;  // something was written since the device was opened
  bool dry = false;      // ran out of sound after playing; cleared by a write
  uint8_t buffer[kDspBufferBytes];
  uint32_t head = 0;  // oldest queued byte
  uint32_t used = 0;  // bytes queued
  uint64_t playedUpTo = 0;  // frame count of the console clock up to which sound is out
  int16_t chunk[kChunkFrames * 2];
  uint32_t chunkFrames = 0;
  DspPlayer player;
  OutputFile capture;  // capture.file is null without a capture
  uint64_t capturedFrames = 0;
  DspStats stats = {};
};

Dsp dsp;

// Whole frames of 44,100 Hz played by the given time.
uint64_t frameAt(uint64_t ns) {
  return ns / kNsPerSecond * kDspRate + ns % kNsPerSecond * kDspRate / kNsPerSecond;
}

int fail(int error) {
  errno = error;
  return -1;
}

void handOnChunk() {
  if (dsp.chunkFrames == 0) return;
  if (dsp.player) dsp.player(dsp.chunk, dsp.chunkFrames);
  if (dsp.capture.file) {  // a failed write is reported when the capture ends
    writeOutputFile(dsp.capture, dsp.chunk, kDspFrameBytes * dsp.chunkFrames);
    dsp.capturedFrames += dsp.chunkFrames;
  }
  dsp.chunkFrames = 0;
}

// Frames out of the device: queued ones (nullptr: silence), handed on in
// whole chunks.
void playFrames(const uint8_t* frames, uint64_t count) {
  while (count > 0) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, kChunkFrames - dsp.chunkFrames));
    int16_t* out = dsp.chunk + dsp.chunkFrames * 2;
    if (frames) {
      std::memcpy(out, frames, n * kDspFrameBytes);
      frames += n * kDspFrameBytes;
    } else {
      std::memset(out, 0, n * kDspFrameBytes);
    }
    dsp.chunkFrames += n;
    dsp.stats.framesDrained += n;
    count -= n;
    if (dsp.chunkFrames == kChunkFrames) handOnChunk();
  }
}

// The head is always a whole frame into the buffer, whose size is a whole
// number of frames, so a frame never wraps.
void playQueued(uint64_t frames) {
  while (frames > 0) {
    uint64_t n = std::min<uint64_t>(frames, (kDspBufferBytes - dsp.head) / kDspFrameBytes);
    playFrames(dsp.buffer + dsp.head, n);
    uint32_t bytes = static_cast<uint32_t>(n) * kDspFrameBytes;
    dsp.head = (dsp.head + bytes) % kDspBufferBytes;
    dsp.used -= bytes;
    frames -= n;
  }
}

// Plays what is due up to the given time since the last time. Nothing but
// the device's own calls can see how far it has played, so the virtual clock
// drains lazily, at the next call: the frames played and the underruns
// counted are the same as when draining at every step of time.
void drainTo(uint64_t nowNs) {
  uint64_t frame = frameAt(nowNs);
  if (!dsp.open || !dsp.playing || frame <= dsp.playedUpTo) {
    dsp.playedUpTo = std::max(dsp.playedUpTo, frame);
    return;
  }
  uint64_t due = frame - dsp.playedUpTo;
  dsp.playedUpTo = frame;
  uint64_t fromBuffer = std::min<uint64_t>(due, dsp.used / kDspFrameBytes);
  playQueued(fromBuffer);
  if (due > fromBuffer) {
    if (!dsp.dry) ++dsp.stats.underruns;
    dsp.dry = true;
    dsp.stats.underrunFrames += due - fromBuffer;
    playFrames(nullptr, due - fromBuffer);
  }
}

void drainToNow() { drainTo(clockNanoseconds()); }

// The first console time at which the given number of frames have played.
uint64_t frameDueNs(uint64_t frame) {
  return frame / kDspRate * kNsPerSecond + (frame % kDspRate * kNsPerSecond + kDspRate - 1) / kDspRate;
}

// A player (the host's audio) hears the sound as time goes on, a chunk as
// soon as it is whole; a capture alone takes it whenever it comes.
uint64_t onTime(uint64_t nowNs) {
  drainTo(nowNs);
  if (!dsp.player) return kNeverNs;
  if (!dsp.playing) return nowNs;
  return std::max(nowNs, frameDueNs(dsp.playedUpTo + (kChunkFrames - dsp.chunkFrames)));
}

size_t take(const uint8_t* data, size_t length) {
  drainToNow();
  size_t n = std::min<size_t>(length, kDspBufferBytes - dsp.used);
  uint32_t tail = (dsp.head + dsp.used) % kDspBufferBytes;
  if (n > 0) {
    size_t first = std::min<size_t>(n, kDspBufferBytes - tail);
    std::memcpy(dsp.buffer + tail, data, first);
    std::memcpy(dsp.buffer, data + first, n - first);
    dsp.used += static_cast<uint32_t>(n);
    dsp.stats.bytesWritten += n;
    if (!dsp.playing) dsp.playedUpTo = frameAt(clockNanoseconds());
    dsp.playing = true;
    dsp.dry = false;
  }
  return n;
}

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void dspWavHeader(uint8_t header[44], uint64_t frames) {
  uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(frames * kDspFrameBytes, 0xFFFFFFFFu - 36));
  std::memcpy(header, "RIFF", 4);
  putLittleEndian(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLittleEndian(header + 16, 16, 4);  // format chunk size
  putLittleEndian(header + 20, 1, 2);   // PCM
  putLittleEndian(header + 22, 2, 2);   // channels
  putLittleEndian(header + 24, kDspRate, 4);
  putLittleEndian(header + 28, kDspRate * kDspFrameBytes, 4);
  putLittleEndian(header + 32, kDspFrameBytes, 2);
  putLittleEndian(header + 34, 16, 2);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  putLittleEndian(header + 40, dataBytes, 4);
}

void dspReset() {
  abandonOutputFile(dsp.capture);
  dsp = Dsp();
  addTimeListener(onTime);
}

int dspOpen(int flags) {
  if (dsp.open) return fail(EBUSY);
  if ((flags & O_ACCMODE) == O_RDONLY) return fail(EINVAL);  // no recording
  dsp.open = true;
  dsp.nonBlocking = (flags & O_NONBLOCK) != 0;
  dsp.playing = false;
  dsp.dry = false;
  dsp.head = 0;
  dsp.used = 0;
  return 0;
}

int dspIoctl(unsigned long request, void* arg) {
  if (!arg) return fail(EFAULT);
  int* value = static_cast<int*>(arg);
  switch (request) {
    case SNDCTL_DSP_SPEED:  // the one rate there is
      *value = static_cast<int>(kDspRate);
      return 0;
    case SNDCTL_DSP_SETFMT:
      *value = AFMT_S16_LE;
      return 0;
    case SNDCTL_DSP_STEREO:
      *value = 1;
      return 0;
    case SNDCTL_DSP_SETFRAGMENT:  // the buffer is 2 x 8 KiB, whatever is asked
      return 0;
    case SNDCTL_DSP_GETOSPACE: {
      drainToNow();
      audio_buf_info info;
      info.bytes = static_cast<int>(kDspBufferBytes - dsp.used);
      info.fragments = info.bytes / static_cast<int>(kDspFragmentBytes);
      info.fragstotal = kDspFragments;
      info.fragsize = kDspFragmentBytes;
      std::memcpy(arg, &info, sizeof info);
      return 0;
    }
    case FIONBIO:
      dsp.nonBlocking = *value != 0;
      return 0;
    default:
      return fail(EINVAL);
  }
}

ssize_t dspWrite(const void* data, size_t length) {
  if (!dsp.open) return fail(EBADF);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t written = take(bytes, length);
  if (dsp.nonBlocking) return written > 0 || length == 0 ? static_cast<ssize_t>(written) : fail(EAGAIN);
  while (written < length) {
    clockSleep(kBlockingWaitUs);  // the clock drains the buffer
    written += take(bytes + written, length - written);
  }
  return static_cast<ssize_t>(written);
}

void dspClose() {
  drainToNow();
  handOnChunk();
  dsp.open = false;
  dsp.playing = false;
  dsp.used = 0;
}

void dspSetPlayer(DspPlayer player) {
  drainToNow();  // what was due before goes where it went before
  dsp.player = std::move(player);
  clockListenersChanged();
}

void dspHandOnPlayed() {
  drainToNow();
  handOnChunk();
}

bool dspStartCapture(const std::string& path, std::string& error) {
  drainToNow();  // the capture starts with what plays from now on
  abandonOutputFile(dsp.capture);
  if (!openOutputFile(dsp.capture, path, error)) return false;
  uint8_t header[44];
  dspWavHeader(header, 0);  // completed when the capture ends
  writeOutputFile(dsp.capture, header, sizeof header);
  dsp.capturedFrames = 0;
  return true;
}

bool dspFinishCapture(std::string& error) {
  drainToNow();
  handOnChunk();
  if (!dsp.capture.file) return true;
  uint8_t header[44];
  dspWavHeader(header, dsp.capturedFrames);
  if (std::fseek(dsp.capture.file, 0, SEEK_SET) != 0 ||
      std::fwrite(header, 1, sizeof header, dsp.capture.file) != sizeof header) {
    error = "cannot write " + dsp.capture.path + ": " + std::strerror(errno);
    abandonOutputFile(dsp.capture);
    return false;
  }
  return commitOutputFile(dsp.capture, error);
}

DspStats dspStats() {
  drainToNow();
  return dsp.stats;
}

void dspSave(DspSnapshot& snapshot) {
  std::memset(static_cast<void*>(&snapshot), 0, sizeof snapshot);  // padding too: equal consoles give equal states
  snapshot.open = dsp.open;
  snapshot.nonBlocking = dsp.nonBlocking;
  snapshot.playing = dsp.playing;
  snapshot.dry = dsp.dry;
  std::memcpy(snapshot.buffer, dsp.buffer, sizeof snapshot.buffer);
  snapshot.head = dsp.head;
  snapshot.used = dsp.used;
  snapshot.playedUpTo = dsp.playedUpTo;
  std::memcpy(snapshot.chunk, dsp.chunk, sizeof snapshot.chunk);
  snapshot.chunkFrames = dsp.chunkFrames;
  snapshot.stats = dsp.stats;
}

void dspRestore(const DspSnapshot& snapshot) {
  dsp.open = snapshot.open;
  dsp.nonBlocking = snapshot.nonBlocking;
  dsp.playing = snapshot.playing;
  dsp.dry = snapshot.dry;
  std::memcpy(dsp.buffer, snapshot.buffer, sizeof dsp.buffer);
  dsp.head = snapshot.head % kDspBufferBytes / kDspFrameBytes * kDspFrameBytes;  // a whole frame in
  dsp.used = snapshot.used <= kDspBufferBytes ? snapshot.used : kDspBufferBytes;
  dsp.playedUpTo = snapshot.playedUpTo;
  std::memcpy(dsp.chunk, snapshot.chunk, sizeof dsp.chunk);
  dsp.chunkFrames = snapshot.chunkFrames < kChunkFrames ? snapshot.chunkFrames : 0;
  dsp.stats = snapshot.stats;
}
