#include "coproc/coproc_program.h"

#include <stddef.h>
#include <string.h>

#include "coproc/address.h"
#include "coproc/decoder_services.h"

namespace {

struct Program {
  uint32_t musicDecodeBuffer;
  MusicRingState ring;
  bool streamIsOpen;  // a stream, music or effect, is open and not yet closed or abandoned
  bool musicDecoded;  // the open music stream has given samples
  bool musicFailed;   // the last music stream ended without a sample: wait for a restart
  int32_t effectIndex;  // next effect stream to decode
  uint32_t effectBytes; // decoded so far for it
  int32_t effectSamples[kEffectBuffers];
  Voice voices[kMaxVoices];
  int voiceCount;
};

Program program;

SoundControlBlock* control() { return coprocAt<SoundControlBlock>(kWindowControlBlock); }
int16_t* musicRing() { return coprocAt<int16_t>(kWindowMusicRing); }

uint32_t effectRoom(int effect) { return kEffectBufferStart[effect + 1] - kEffectBufferStart[effect]; }

// Effect streams past the buffers are not decoded.
int32_t effectsWanted(const SoundControlBlock* block) {
  int32_t count = block->effectCount;
  return count < kEffectBuffers ? count : kEffectBuffers;
}

void removeVoice(int index) {
  for (int v = index; v + 1 < program.voiceCount; ++v) program.voices[v] = program.voices[v + 1];
  --program.voiceCount;
}

// Requests from the main program: a restart, then the effect triggers.
bool takeRequests(SoundControlBlock* block) {
  bool didWork = false;
  if (block->restartRequest) {
    // The open decoder is abandoned, not closed: the next open resets the pool.
    program.ring.musicPrimed = false;
    block->restartRequest = 0;
    program.streamIsOpen = false;
    program.musicFailed = false;
    didWork = true;
  }
  for (int i = 0; i < kEffectSlots; ++i) {
    if (!block->effectTrigger[i]) continue;
    didWork = true;
    // Only effects already decoded into a buffer can start.
    if (i < kEffectBuffers && i < program.effectIndex)
      startVoice(kEffectBufferStart[i], program.effectSamples[i], block->effectGain[i]);
    block->effectTrigger[i] = 0;
  }
  return didWork;
}

bool decodeEffect(SoundControlBlock* block) {
  int effect = program.effectIndex;
  if (!program.streamIsOpen) {
    program.effectBytes = 0;
    program.streamIsOpen = true;
    streamOpen(static_cast<uint32_t>(block->effectAddress[effect]),
               static_cast<uint32_t>(block->effectLength[effect]), kEffectBufferStart[effect],
               effectRoom(effect));
  }
  uint32_t bytes = decodeStep();
  if (bytes) {
    program.effectBytes += bytes;
    return true;
  }
  program.streamIsOpen = false;
  program.effectSamples[effect] = static_cast<int32_t>(program.effectBytes / 2);
  program.effectIndex = effect + 1;
  streamClose();
  return true;
}

// Whole stereo frames arrive, so the write position stays even and both
// spans are copied in whole words.
void storeInRing(uint32_t samples) {
  const int16_t* decoded = coprocAt<const int16_t>(program.musicDecodeBuffer);
  int16_t* ring = musicRing();
  uint32_t write = program.ring.musicWrite;
  uint32_t first = kMusicRingSamples - write < samples ? kMusicRingSamples - write : samples;
  memcpy(ring + write, decoded, first * 2);
  memcpy(ring, decoded + first, (samples - first) * 2);
  write += samples;
  program.ring.musicWrite = write >= kMusicRingSamples ? write - kMusicRingSamples : write;
}

bool decodeMusic(SoundControlBlock* block, bool didWork) {
  if (!block->streamReady) return didWork;
  block->coprocReady = 1;
  if (!program.streamIsOpen) {
    // Reopening a stream that gives nothing (not Ogg Vorbis, or of length 0)
    // would keep the program busy for good; it waits for a restart instead.
    if (program.musicFailed) return didWork;
    program.streamIsOpen = true;
    program.musicDecoded = false;
    streamOpen(static_cast<uint32_t>(block->musicAddress), static_cast<uint32_t>(block->musicLength),
               program.musicDecodeBuffer, kWindowMusicDecodeBufferBytes);
    return true;
  }
  if (musicRingFill() >= kMusicRingAhead) {
    program.ring.musicPrimed = true;
    return didWork;
  }
  uint32_t bytes = decodeStep();
  if (!bytes) {
    program.streamIsOpen = false;
    program.musicFailed = !program.musicDecoded;
    streamClose();
    block->musicOn = 0;
    return true;
  }
  program.musicDecoded = true;
  storeInRing(bytes / 2);
  sinkReset(program.musicDecodeBuffer, kWindowMusicDecodeBufferBytes);
  return true;
}

// The write position as stored, or 0 if the word holds something else.
int32_t messageStart() {
  int32_t position = control()->messages.writeIndex;
  return position >= 0 && position < kMessageRingBytes ? position : 0;
}

void sendByte(int32_t& position, uint8_t value) {
  MessageRing& messages = control()->messages;
  messages.data[position] = value;
  position = position + 1 == kMessageRingBytes ? 0 : position + 1;
}

}  // namespace

void coprocStart() {
  program.musicDecodeBuffer = kWindowMusicDecodeBuffer;
  program.ring = {0, 0, false};
  program.streamIsOpen = false;
  program.musicDecoded = false;
  program.musicFailed = false;
  program.effectIndex = 0;
  program.effectBytes = 0;
  for (int32_t& samples : program.effectSamples) samples = 0;
  program.voiceCount = 0;
}

MusicRingState musicRingState() { return program.ring; }

uint32_t musicRingFill() {
  uint32_t read = program.ring.musicRead, write = program.ring.musicWrite;
  return write >= read ? write - read : kMusicRingSamples - (read - write);
}

int activeVoices() { return program.voiceCount; }

bool startVoice(uint32_t sampleData, int32_t sampleCount, int32_t gain) {
  if (program.voiceCount >= kMaxVoices) return false;
  program.voices[program.voiceCount++] = {sampleData, sampleCount, 0, gain};
  return true;
}

namespace {

// The voices' share of one output sample; voices that have played their
// last sample leave the table here, the ones behind them moving up in order.
uint32_t mixVoices(bool effectsOn) {
  uint32_t mixed = 0;
  for (int v = 0; v < program.voiceCount;) {
    Voice& voice = program.voices[v];
    if (voice.position >= voice.sampleCount) {
      removeVoice(v);
      continue;
    }
    int16_t sample = coprocAt<const int16_t>(voice.sampleData)[voice.position++];
    if (effectsOn) mixed += static_cast<uint32_t>(voice.gain) * static_cast<uint32_t>(int32_t{sample});
    ++v;
  }
  return mixed;
}

// Scales a mix by volume/256 and keeps the low 16 bits: loud mixes wrap, they
// are not clipped. The sum wraps in 32 bits; gains are in 1/256 units.
inline uint16_t scaledSample(uint32_t mixed, int32_t volume) {
  int32_t fp8 = static_cast<int32_t>(mixed) >> 8;
  uint32_t scaled = static_cast<uint32_t>(fp8) * static_cast<uint32_t>(volume);
  return static_cast<uint16_t>(static_cast<int32_t>(scaled) >> 8);
}

// The block without effect voices, the usual case: the music in runs that
// end at the ring's end or at the last decoded sample, then silence. The
// same samples as the general loop in mixBlock, at a third of its work; the
// gain and the volume are read once per run (at most two per block) instead
// of once per sample.
// Its stores are plain ones (the compiler keeps a volatile 16-bit store's
// needless zero extension); mixBlock orders them before blockReady.
constexpr uint32_t kFrameSamples = 2;  // left, right
static_assert(kMusicRingSamples % kFrameSamples == 0 && kPcmBlockSamples % kFrameSamples == 0,
              "the ring and the block hold whole frames");
static_assert(kWindowMusicRing % 4 == 0 && (kWindowControlBlock + offsetof(SoundControlBlock, pcmBlock)) % 4 == 0,
              "the ring and the block are word-aligned");

void mixMusicOnly(SoundControlBlock* block, bool music, uint16_t* out) {
  const int16_t* ring = musicRing();
  uint32_t read = program.ring.musicRead;
  const uint32_t write = program.ring.musicWrite;
  uint32_t s = 0;
  while (music && s < kPcmBlockSamples && read != write) {
    uint32_t end = read < write ? write : kMusicRingSamples;
    uint32_t run = end - read;
    if (run > kPcmBlockSamples - s) run = kPcmBlockSamples - s;
    const int16_t* from = ring + read;
    uint16_t* to = out + s;
    const uint32_t gain = static_cast<uint32_t>(block->musicGain);
    const int32_t volume = block->volume;
    // The ring and the block are uncached, so every access waits for
    // memory: a word per load and per store (a stereo frame, the left sample
    // in the low half on both little-endian targets) halves the waits. Runs
    // are whole frames, both buffers word-aligned.
    for (uint32_t i = 0; i < run; i += kFrameSamples) {
      uint32_t frame;
      __builtin_memcpy(&frame, __builtin_assume_aligned(from + i, sizeof frame), sizeof frame);
      uint32_t left = scaledSample(gain * static_cast<uint32_t>(int32_t{static_cast<int16_t>(frame)}), volume);
      uint32_t right = scaledSample(gain * static_cast<uint32_t>(int32_t{static_cast<int16_t>(frame >> 16)}), volume);
      uint32_t mixed = left | right << 16;
      __builtin_memcpy(__builtin_assume_aligned(to + i, sizeof mixed), &mixed, sizeof mixed);
    }
    read += run;
    if (read == kMusicRingSamples) read = 0;
    s += run;
  }
  for (; s < kPcmBlockSamples; ++s) out[s] = scaledSample(0, block->volume);
  program.ring.musicRead = read;
}

}  // namespace

bool mixBlock() {
  SoundControlBlock* block = control();
  if (block->blockReady) return false;
  // musicOn and effectsOn count once per block; musicGain and volume once per
  // sample with effect voices, once per run of ring samples without.
  const bool music = block->musicOn != 0 && program.ring.musicPrimed;
  const bool effectsOn = block->effectsOn != 0;
  volatile uint16_t* out = reinterpret_cast<volatile uint16_t*>(block->pcmBlock);
  if (program.voiceCount == 0) {  // no voice can start during a block
    mixMusicOnly(block, music, const_cast<uint16_t*>(out));
    __atomic_signal_fence(__ATOMIC_SEQ_CST);  // the block's stores before blockReady
    block->blockReady = 1;
    return true;
  }
  const int16_t* ring = musicRing();
  uint32_t read = program.ring.musicRead;
  const uint32_t write = program.ring.musicWrite;
  for (int s = 0; s < kPcmBlockSamples; ++s) {
    uint32_t mixed = 0;
    if (music && read != write) {
      mixed = static_cast<uint32_t>(block->musicGain) * static_cast<uint32_t>(int32_t{ring[read]});
      if (++read == kMusicRingSamples) read = 0;
    }
    if (program.voiceCount) mixed += mixVoices(effectsOn);
    out[s] = scaledSample(mixed, block->volume);
  }
  program.ring.musicRead = read;
  block->blockReady = 1;
  return true;
}

bool serviceStep() {
  SoundControlBlock* block = control();
  bool didWork = takeRequests(block);
  if (mixBlock()) didWork = true;
  if (effectsWanted(block) > program.effectIndex) return decodeEffect(block);
  return decodeMusic(block, didWork);
}

void sendText(const char* text) {
  MessageRing& messages = control()->messages;
  int32_t position = messageStart();
  uint32_t length = 0;
  while (text[length] && length < kMessageTextMax) ++length;
  sendByte(position, kMessageKindText);
  sendByte(position, static_cast<uint8_t>(length));
  for (uint32_t i = 0; i < length; ++i) sendByte(position, static_cast<uint8_t>(text[i]));
  messages.writeIndex = position;
}

void sendNumber(int32_t value) {
  MessageRing& messages = control()->messages;
  int32_t position = messageStart();
  uint32_t bits = static_cast<uint32_t>(value);
  sendByte(position, kMessageKindNumber);
  sendByte(position, kMessageNumberBytes);
  for (int shift = 24; shift >= 0; shift -= 8) sendByte(position, static_cast<uint8_t>(bits >> shift));
  messages.writeIndex = position;
}

extern "C" {

void coprocMain(void) {
  coprocStart();
  while (control()->coprocQuit == 0)
    if (!serviceStep()) spinWait(kIdleSpinIterations);
}

#ifdef QUIBBO_COPROC_IMAGE
void decoderHook(void) { mixBlock(); }
#else
static bool decoderHookMuted = false;
void decoderHook(void) {
  if (!decoderHookMuted) mixBlock();
}
#endif

#ifndef QUIBBO_COPROC_IMAGE
// On the console the start-up code supplies the loop, at a fixed address.
void spinWait(int32_t iterations) {
  for (volatile int32_t left = iterations; left > 0;) left = left - 1;
}
#endif

}  // extern "C"

#ifndef QUIBBO_COPROC_IMAGE
size_t coprocProgramStateBytes() { return sizeof program; }
void coprocProgramSave(uint8_t* to) { memcpy(to, &program, sizeof program); }
void coprocProgramRestore(const uint8_t* from) { memcpy(&program, from, sizeof program); }
void setDecoderHookMuted(bool muted) { decoderHookMuted = muted; }

bool coprocProgramStateValid(const uint8_t* from) {
  Program p;
  memcpy(&p, from, sizeof p);
  auto spanFits = [](uint64_t address, uint64_t bytes) { return address <= kWindowSize && bytes <= kWindowSize - address; };
  if (!spanFits(p.musicDecodeBuffer, kWindowMusicDecodeBufferBytes)) return false;
  if (p.ring.musicRead >= kMusicRingSamples || p.ring.musicWrite >= kMusicRingSamples) return false;
  if (p.effectIndex < 0 || p.effectIndex > kEffectBuffers || p.voiceCount < 0 || p.voiceCount > kMaxVoices) return false;
  for (int i = 0; i < kEffectBuffers; ++i)
    if (p.effectSamples[i] < 0 || static_cast<uint32_t>(p.effectSamples[i]) > effectRoom(i) / 2) return false;
  for (int v = 0; v < p.voiceCount; ++v) {
    const Voice& voice = p.voices[v];
    if (voice.sampleCount < 0 || voice.position < 0 || !spanFits(voice.sampleData, uint64_t{2} * static_cast<uint32_t>(voice.sampleCount)))
      return false;
  }
  return true;
}
#endif
