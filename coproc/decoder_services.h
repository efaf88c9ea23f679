#pragma once
// Ogg Vorbis streams held in memory, decoded chunk by chunk into a sink buffer
// with the integer decoder, whose memory is served from the work-area pool.
// One stream is open at a time; addresses are co-processor addresses.
#include <stddef.h>
#include <stdint.h>

// The Ogg bytes being decoded.
struct MemoryStream {
  uint32_t streamBase;
  uint32_t streamLength;
  uint32_t streamPos;
};

// Where decoded bytes go: each step appends at sinkPos. A step that would not
// fit below sinkCapacity ends the stream instead.
struct DecodeSink {
  uint32_t sinkBuffer;
  uint32_t sinkPos;
  uint32_t sinkCapacity;
};

// Bytes of 16-bit interleaved output asked of the decoder per step.
constexpr uint32_t kDecodeChunkBytes = 2048;
// The decoder's alloca requests and allocations must leave at least this
// much stack below the frame of the decode call (see decoder_glue.h).
constexpr uint32_t kDecodeStackBudget = 96 * 1024;

void streamOpen(uint32_t address, uint32_t length, uint32_t sink, uint32_t sinkCapacity);
// Decodes one chunk into the sink: the bytes appended, 0 at the end of the
// stream or on any decoder error (a failed open, a gap, a damaged stream, the
// work area exhausted).
uint32_t decodeStep();
void sinkReset(uint32_t buffer, uint32_t capacity);
void streamClose();

const MemoryStream& memoryStream();
const DecodeSink& decodeSink();

extern "C" {
// The decoder's data-source callbacks over the memory stream.
size_t memRead(void* destination, size_t size, size_t count, void* source);
int memSeek(void* source, long long offset, int origin);
int memClose(void* source);
long memTell(void* source);

// Ends the decoder call in progress as a decoder error (used by the pool when
// the work area is exhausted and by the decoder's stack checks).
[[noreturn]] void decodeAbandon(void);
// Bytes of stack still allowed below the current frame inside a decoder call.
size_t decodeStackRoom(void);
}

#ifndef QUIBBO_COPROC_IMAGE
// The PC engines' view of the decoder's variables, for a console state taken
// between two service steps. An open stream's decoder records (in the work
// area and here) hold host addresses: of the window, of this program's
// functions and tables. So a state for another process carries how far the
// stream was decoded instead, and that process opens it again and seeks to
// that sample: the decoder primes the overlap from the packets just before
// it, and the integer decoder's output from there on is what an
// uninterrupted run gives, chunk for chunk.
struct DecoderPosition {
  MemoryStream stream;
  DecodeSink sink;
  uint32_t state;           // 0 closed, 1 open, 2 abandoned
  uint64_t readsSinceOpen;  // decoder reads of the open stream
  int64_t sample;           // the next sample the open stream gives
};
DecoderPosition decoderPosition();
// The same process: the decoder's records as they are.
size_t decoderRecordBytes();
void decoderSaveRecords(uint8_t* to);
void decoderRestore(const DecoderPosition& position, const uint8_t* records);
// Another process: the window must already hold the state's stream. Builds
// the records again (the work area with them) without mixing a block on the
// way; false if the stream does not reach the position.
bool decoderRederive(const DecoderPosition& position);
#endif
