#include "sound/audio_output.h"

#include <cstddef>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include "platform/display.h"
#include "platform/host_made.h"
#include "platform/os.h"
#include "platform/register_map.h"
#include "sound/coproc_link.h"

namespace {

// Interleaved stereo samples waiting for the device, about 1.49 s.
constexpr int32_t kRingSamples = 0x20000;
constexpr int32_t kRingMask = kRingSamples - 1;
constexpr int32_t kRingBytes = kRingSamples * 2;
// A block is taken only while at most this much is queued, so the fill stays
// at or below 81,920 and the ring never overruns.
constexpr int32_t kRingTakeLimit = 0x10000;

constexpr int kSampleRate = 44100;
constexpr int kStereo = 1;
// At most 2 fragments of 2^13 = 8,192 bytes: 16 KiB (93 ms) in the device.
constexpr int kFragments = 0x2000d;

constexpr int32_t kVolumeMax = kStartVolume;
constexpr int32_t kVolumeStep = 8;

constexpr unsigned kSettleMicroseconds = 10000;
constexpr unsigned kShutdownMicroseconds = 100000;

struct PcmRing {
  int16_t samples[kRingSamples];
  int32_t ringWrite;
  int32_t ringRead;
  int32_t ringFill;  // its own counter, not derived from the indices; may go negative
};

struct SoundOutput {
  int device;                   // "/dev/dsp", or 0 when not open
  uint8_t* window;              // the mapped shared window, or null
  SoundControlBlock* control;   // inside the window, once initialised; else null
};

PcmRing ring;
QUIBBO_HOST_MADE SoundOutput output = {0, nullptr, nullptr};

void setDeviceOption(unsigned long request, int value) {
  int argument = value;
  os::ioctl(output.device, request, &argument);
}

void configureDevice() {
  setDeviceOption(SNDCTL_DSP_SPEED, kSampleRate);
  setDeviceOption(SNDCTL_DSP_SETFMT, AFMT_S16_LE);
  setDeviceOption(SNDCTL_DSP_STEREO, kStereo);
  setDeviceOption(SNDCTL_DSP_SETFRAGMENT, kFragments);
  audio_buf_info space;
  os::ioctl(output.device, SNDCTL_DSP_GETOSPACE, &space);
  setDeviceOption(FIONBIO, 1);  // every write returns at once
}

// The start values, in the order the co-processor's side expects them set.
void initControlBlock(SoundControlBlock& c) {
  c.messages.readIndex = 0;
  c.messages.writeIndex = 0;
  c.volume = kStartVolume;
  c.effectsOn = kStartEffectsOn;
  c.coprocQuit = 0;
  c.musicOn = 0;
  c.streamReady = 0;
  c.restartRequest = 0;
  c.coprocReady = 0;
  for (auto& trigger : c.effectTrigger) trigger = 0;
  c.musicGain = kStartMusicGain;
  c.musicAddress = kWindowMusic;
  c.musicLength = 0;
  c.effectCount = 0;
  c.blockReady = 0;
  for (auto& sample : c.pcmBlock) sample = 0;
}

// A 32-bit word of the shared window read as what it is: two samples.
typedef uint32_t __attribute__((may_alias)) SamplePair;
static_assert(offsetof(SoundControlBlock, pcmBlock) % 4 == 0 && kRingSamples % kPcmBlockSamples == 0,
              "sample pairs are whole words of the window and never straddle the ring's end");

void takeBlock(SoundControlBlock& c) {
  // The window is uncached on the console, where every read is a bus
  // transaction: two samples per read, the first in the low half (every
  // target is little-endian). The block starts 4-byte aligned and the write
  // position moves in whole blocks, so pairs never straddle the ring's end.
  const volatile SamplePair* pairs = reinterpret_cast<const volatile SamplePair*>(c.pcmBlock);
  for (int32_t i = 0; i < kPcmBlockSamples / 2; ++i) {
    const uint32_t pair = pairs[i];
    ring.samples[ring.ringWrite] = static_cast<int16_t>(pair & 0xFFFF);
    ring.samples[ring.ringWrite + 1] = static_cast<int16_t>(pair >> 16);
    ring.ringWrite = (ring.ringWrite + 2) & kRingMask;
  }
  ring.ringFill += kPcmBlockSamples;
  c.blockReady = 0;  // only after the copy: the block goes back to the co-processor
}

// Writes samples [start, start + count) of the ring, silenced first while the
// music is off. Returns what the device took, in bytes.
int writeSpan(const SoundControlBlock& c, int32_t start, int32_t count) {
  if (c.musicOn == 0)
    for (int32_t i = start; i < start + count; ++i) ring.samples[i] = 0;
  return static_cast<int>(os::write(output.device, ring.samples + start, static_cast<size_t>(count) * 2));
}

void consumed(int bytes) {
  ring.ringRead = (ring.ringRead + bytes / 2) & kRingMask;
  ring.ringFill -= bytes / 2;
}

}  // namespace

void soundInit() {
  coprocHalt();
  void* window = os::mmap(kWindowSize, PROT_READ | PROT_WRITE, MAP_SHARED, displayMemDescriptor(),
                          physmem::kSharedWindowBase);
  output.window = window == MAP_FAILED ? nullptr : static_cast<uint8_t*>(window);
  if (output.window) {
    output.device = os::open("/dev/dsp", O_WRONLY);
    if (output.device > 0) {
      configureDevice();
      ring.ringWrite = 0;
      ring.ringRead = 0;
      ring.ringFill = 0;
      output.control = reinterpret_cast<SoundControlBlock*>(output.window + kWindowControlBlock);
      initControlBlock(*output.control);
      coprocUploadAndStart();
    }
  }
  os::usleep(kSettleMicroseconds);
}

int soundPump() {
  if (!output.control) return 0;
  SoundControlBlock& c = *output.control;
  if (c.blockReady == 1 && ring.ringFill <= kRingTakeLimit) takeBlock(c);
  if (ring.ringFill <= 0) return 0;

  // Everything from the read position to the end of the ring: the device's
  // free space, not the fill, limits what goes out.
  int32_t firstStart = ring.ringRead;
  int n = writeSpan(c, firstStart, kRingSamples - firstStart);
  if (n <= 0) return 0;
  consumed(n);
  if (ring.ringRead != 0) return n;

  // The device took the whole first span: go on from the start of the ring
  // with what lies in front of the old read position.
  int m = writeSpan(c, 0, (kRingBytes - n) / 2);
  if (m <= 0) return n;
  consumed(m);
  return n + m;
}

void soundVolumeUp() {
  if (!output.control) return;
  int32_t volume = output.control->volume;
  if (volume < kVolumeMax) output.control->volume = volume + kVolumeStep;
}

void soundVolumeDown() {
  if (!output.control) return;
  int32_t volume = output.control->volume;
  output.control->volume = volume < kVolumeStep ? 0 : volume - kVolumeStep;
}

void soundShutdown() {
  coprocHalt();
  if (output.device > 0) os::close(output.device);
  output.device = 0;
  output.control = nullptr;
  os::usleep(kShutdownMicroseconds);
  if (output.window) os::munmap(output.window, kWindowSize);
  output.window = nullptr;
}

uint8_t* soundWindow() { return output.control ? output.window : nullptr; }
SoundControlBlock* soundControlBlock() { return output.control; }
