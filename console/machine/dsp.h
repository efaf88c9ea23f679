#pragma once
// The simulated OSS sound device "/dev/dsp": a 16 KiB buffer (2 fragments of
// 8 KiB) that takes writes up to its free space and drains at 44,100 Hz,
// 16-bit stereo, with the console's clock. Drained sound goes to a player (the
// host's audio in the real clock) and to an optional WAV capture; in the
// virtual clock the capture is the only listener.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

constexpr uint32_t kDspRate = 44100;
constexpr uint32_t kDspFragmentBytes = 8192;
constexpr uint32_t kDspFragments = 2;
constexpr uint32_t kDspBufferBytes = kDspFragmentBytes * kDspFragments;
constexpr uint32_t kDspFrameBytes = 4;  // two 16-bit samples, left first

// At power-on: closed, empty, statistics cleared, no player and no capture.
void dspReset();

// The device file, as the OS seam serves it.
int dspOpen(int flags);  // 0 on success, else -1 with errno
// SNDCTL_DSP_SPEED, _SETFMT, _STEREO, _SETFRAGMENT, _GETOSPACE and FIONBIO.
int dspIoctl(unsigned long request, void* arg);
// Non-blocking: takes what fits (EAGAIN when full). Blocking: waits on the
// console's clock until all is taken.
ssize_t dspWrite(const void* data, size_t length);
// Whatever is still queued is cut off.
void dspClose();

// Receives every drained stereo frame, in order, in chunks.
using DspPlayer = std::function<void(const int16_t* samples, uint32_t frames)>;
void dspSetPlayer(DspPlayer player);
// Plays what is due by now and hands every frame drained so far to the
// player, a part-filled chunk too: for a front end that takes the sound flip
// by flip.
void dspHandOnPlayed();
// Records every drained frame into a 44,100 Hz stereo 16-bit WAV file.
bool dspStartCapture(const std::string& path, std::string& error);
// Hands the last frames on and completes the WAV file's header.
bool dspFinishCapture(std::string& error);
// The 44-byte header of a 16-bit stereo PCM WAV file with this many frames,
// as the capture writes it.
void dspWavHeader(uint8_t header[44], uint64_t frames);

struct DspStats {
  uint64_t bytesWritten;    // taken by writes since power-on
  uint64_t framesDrained;   // played, the silence of underruns included
  uint32_t underruns;       // times the device ran dry after playback started
  uint64_t underrunFrames;  // frames of silence played because of them
};
DspStats dspStats();

// The device's part of a console state: open or not, its settings, the queued
// sound, how far it has played and the drained frames not yet handed on. The
// player and the capture stay the front end's.
constexpr uint32_t kDspChunkFrames = 1024;  // drained frames are handed on in chunks of this many (23 ms)
struct DspSnapshot {
  bool open;
  bool nonBlocking;
  bool playing;
  bool dry;
  uint8_t buffer[kDspBufferBytes];
  uint32_t head;
  uint32_t used;
  uint64_t playedUpTo;
  int16_t chunk[kDspChunkFrames * 2];
  uint32_t chunkFrames;
  DspStats stats;
};
void dspSave(DspSnapshot& snapshot);
void dspRestore(const DspSnapshot& snapshot);
