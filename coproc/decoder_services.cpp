#include "coproc/decoder_services.h"

#include <stdio.h>
#include <string.h>

#include "coproc/address.h"
#include "coproc/coproc_program.h"
#include "coproc/memory_pool.h"
#include "ivorbisfile.h"
#include "sound/shared_window.h"

// The decoder calls are guarded so that exhaustion deep inside the decoder
// can end them as an error: the GCC builtins on the co-processor (no C
// library there), the C library's setjmp on the PC.
#ifdef QUIBBO_COPROC_IMAGE
using JumpTarget = void*[5];
#define QUIBBO_SETJMP(target) __builtin_setjmp(target)
#define QUIBBO_LONGJMP(target) __builtin_longjmp(target, 1)
#else
#include <setjmp.h>
#include <stdlib.h>
using JumpTarget = jmp_buf;
#define QUIBBO_SETJMP(target) setjmp(target)
#define QUIBBO_LONGJMP(target) longjmp(target, 1)
#endif

namespace {

enum class DecoderState : uint32_t { Closed, Open, Abandoned };

MemoryStream stream;
DecodeSink sink;
OggVorbis_File vorbis;
DecoderState state;
// Each decoded chunk lands here first (cached memory) and is then copied to
// the sink in one go.
alignas(4) char decodeScratch[kDecodeChunkBytes];

#ifndef QUIBBO_COPROC_IMAGE
uint64_t readsSinceOpen;  // for a console state on the PC (decoderPosition)
#endif

JumpTarget jumpTarget;
long readResult;  // outside the guarded frame, so a jump back cannot clobber it
bool insideDecoder;
uintptr_t stackFloor;

const ov_callbacks kMemoryCallbacks = {memRead, memSeek, memClose, memTell};

void enterDecoder() {
  stackFloor = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - kDecodeStackBudget;
  insideDecoder = true;
  poolSetExhaustedHandler(decodeAbandon);
}

void leaveDecoder() {
  insideDecoder = false;
  poolSetExhaustedHandler(nullptr);
}

uint32_t clampedLength(uint32_t address, uint32_t length) {
  // A stream never reaches past the shared window.
  constexpr uint32_t kWindowBytes = kWindowSize;
  if (address >= kWindowBytes) return 0;
  return length < kWindowBytes - address ? length : kWindowBytes - address;
}

}  // namespace

extern "C" {

size_t memRead(void* destination, size_t size, size_t count, void*) {
  if (stream.streamPos >= stream.streamLength) return 0;
  size_t wanted = size * count;
  size_t left = stream.streamLength - stream.streamPos;
  size_t bytes = wanted < left ? wanted : left;
  memcpy(destination, coprocPointer(stream.streamBase + stream.streamPos), bytes);
  stream.streamPos += static_cast<uint32_t>(bytes);
  return bytes;
}

int memSeek(void*, long long offset, int origin) {
  long long position = stream.streamPos;
  if (origin == SEEK_SET) position = offset;
  else if (origin == SEEK_CUR) position += offset;
  else position = stream.streamLength;
  // Kept inside the stream: the position is a 32-bit word.
  if (position < 0) position = 0;
  if (position > stream.streamLength) position = stream.streamLength;
  stream.streamPos = static_cast<uint32_t>(position);
  return static_cast<int>(stream.streamPos);
}

int memClose(void*) { return 0; }

long memTell(void*) { return static_cast<long>(stream.streamPos); }

void decodeAbandon(void) {
  if (insideDecoder) {
    state = DecoderState::Abandoned;
    QUIBBO_LONGJMP(jumpTarget);
  }
#ifdef QUIBBO_COPROC_IMAGE
  for (;;) {
  }
#else
  abort();
#endif
}

size_t decodeStackRoom(void) {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > stackFloor ? here - stackFloor : 0;
}

}  // extern "C"

const MemoryStream& memoryStream() { return stream; }
const DecodeSink& decodeSink() { return sink; }

void sinkReset(uint32_t buffer, uint32_t capacity) {
  sink.sinkBuffer = buffer;
  sink.sinkPos = 0;
  sink.sinkCapacity = capacity;
}

void streamOpen(uint32_t address, uint32_t length, uint32_t sinkBuffer, uint32_t sinkCapacity) {
  stream.streamBase = address;
  stream.streamLength = clampedLength(address, length);
  stream.streamPos = 0;
  sinkReset(sinkBuffer, sinkCapacity);
  poolInit(kWindowWorkArea);
  state = DecoderState::Open;
#ifndef QUIBBO_COPROC_IMAGE
  readsSinceOpen = 0;
#endif
  memset(&vorbis, 0, sizeof vorbis);
  enterDecoder();
  if (QUIBBO_SETJMP(jumpTarget) == 0) {
    // A non-null source makes the decoder treat the stream as seekable; a
    // failed open shows up as an immediate end in decodeStep.
    ov_open_callbacks(&stream, &vorbis, nullptr, 0, kMemoryCallbacks);
  }
  leaveDecoder();
}

uint32_t decodeStep() {
  if (state != DecoderState::Open) return 0;
  if (sink.sinkPos > sink.sinkCapacity || sink.sinkCapacity - sink.sinkPos < kDecodeChunkBytes)
    return 0;
  readResult = 0;
  enterDecoder();
  if (QUIBBO_SETJMP(jumpTarget) == 0) {
    int section = 0;
#ifndef QUIBBO_COPROC_IMAGE
    ++readsSinceOpen;
#endif
    readResult = ov_read(&vorbis, decodeScratch, kDecodeChunkBytes, &section);
  }
  leaveDecoder();
  long bytes = readResult;
  if (state != DecoderState::Open || bytes <= 0) return 0;
  memcpy(coprocPointer(sink.sinkBuffer + sink.sinkPos), decodeScratch, static_cast<size_t>(bytes));
  sink.sinkPos += static_cast<uint32_t>(bytes);
  return static_cast<uint32_t>(bytes);
}

void streamClose() {
  // An abandoned decoder's records are half built: the pool reset alone
  // reclaims them.
  if (state == DecoderState::Open) ov_clear(&vorbis);
  state = DecoderState::Closed;
  poolReset();
}

#ifndef QUIBBO_COPROC_IMAGE

DecoderPosition decoderPosition() {
  DecoderPosition position;
  memset(static_cast<void*>(&position), 0, sizeof position);  // padding too: equal consoles give equal states
  position.stream = stream;
  position.sink = sink;
  position.state = static_cast<uint32_t>(state);
  position.readsSinceOpen = readsSinceOpen;
  position.sample = state == DecoderState::Open ? ov_pcm_tell(&vorbis) : 0;
  return position;
}

size_t decoderRecordBytes() { return sizeof vorbis + poolStateBytes(); }

void decoderSaveRecords(uint8_t* to) {
  memcpy(to, &vorbis, sizeof vorbis);
  poolSaveState(to + sizeof vorbis);
}

void decoderRestore(const DecoderPosition& position, const uint8_t* records) {
  stream = position.stream;
  sink = position.sink;
  state = static_cast<DecoderState>(position.state);
  readsSinceOpen = position.readsSinceOpen;
  memcpy(&vorbis, records, sizeof vorbis);
  poolRestoreState(records + sizeof vorbis);
}

namespace {

// Seeks the open stream to a sample (a guarded call of its own: nothing of
// the caller's frame lives across the jump).
void seekTo(int64_t sample) {
  readResult = -1;
  enterDecoder();
  if (QUIBBO_SETJMP(jumpTarget) == 0) readResult = ov_pcm_seek(&vorbis, sample);
  leaveDecoder();
}

}  // namespace

bool decoderRederive(const DecoderPosition& position) {
  // A position from outside the process: streams and sinks inside the window.
  const MemoryStream& s = position.stream;
  const DecodeSink& k = position.sink;
  if (position.state > static_cast<uint32_t>(DecoderState::Abandoned) || s.streamBase > kWindowSize ||
      s.streamLength > kWindowSize - s.streamBase || s.streamPos > s.streamLength || k.sinkBuffer > kWindowSize ||
      k.sinkCapacity > kWindowSize - k.sinkBuffer || k.sinkPos > k.sinkCapacity || position.sample < 0)
    return false;
  const bool open = position.state == static_cast<uint32_t>(DecoderState::Open);
  setDecoderHookMuted(true);
  bool same = true;
  if (open) {
    streamOpen(position.stream.streamBase, position.stream.streamLength, position.sink.sinkBuffer,
               position.sink.sinkCapacity);
    // A stream not yet read stays as the open left it: a seek would read on.
    if (position.readsSinceOpen > 0 && state == DecoderState::Open) seekTo(position.sample);
    same = state == DecoderState::Open && (position.readsSinceOpen == 0 || readResult == 0) &&
           ov_pcm_tell(&vorbis) == position.sample;
  } else {
    if (state == DecoderState::Open) ov_clear(&vorbis);
    memset(&vorbis, 0, sizeof vorbis);
    poolInit(kWindowWorkArea);
  }
  setDecoderHookMuted(false);
  // Where the seek left the stream's reading is the decoder's own: it goes on
  // from there.
  const uint32_t streamPos = stream.streamPos;
  stream = position.stream;
  if (open) stream.streamPos = streamPos;
  sink = position.sink;
  state = static_cast<DecoderState>(position.state);
  readsSinceOpen = position.readsSinceOpen;
  return same;
}

#endif
