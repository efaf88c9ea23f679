#pragma once
// The co-processor program: it decodes the music (and effect streams, if the
// main program asks for any) through the decoder services, keeps a ring of
// decoded music ahead of need and mixes 16,384-sample PCM blocks into the
// control block. It never waits on the main processor; it polls.
//
// On the console the start-up code calls coprocMain, which runs for good. The
// PC's engines call coprocStart once and then drive serviceStep themselves.
#include <stdint.h>

#include "sound/shared_window.h"

constexpr int kMaxVoices = 12;
constexpr int kEffectBuffers = 7;  // effect slots 7-9 have no buffer and stay silent
constexpr uint32_t kMusicRingSamples = kWindowMusicRingBytes / 2;
constexpr uint32_t kMusicRingAhead = 25000;  // decoded ahead once primed
constexpr int32_t kIdleSpinIterations = 10000;

// Start of each effect buffer; each reaches to the next (the last to the music).
constexpr uint32_t kEffectBufferStart[kEffectBuffers + 1] = {
    0x400000, 0x4DF250, 0x530330, 0x57E530, 0x5AF270, 0x5CC730, 0x5D9A20, kWindowMusic};

// One playing effect.
struct Voice {
  uint32_t sampleData;  // address of signed 16-bit samples
  int32_t sampleCount;
  int32_t position;     // next sample to play
  int32_t gain;         // 1/256 units
};

struct MusicRingState {
  uint32_t musicRead;   // next sample the mixer takes
  uint32_t musicWrite;  // next slot the decoder fills
  bool musicPrimed;     // the fill has reached kMusicRingAhead since the last restart
};

// Gives every variable of the program its start value.
void coprocStart();
// One pass of requests, mixing and decoding; false when there was nothing to do.
bool serviceStep();
// Mixes one block if the main program has taken the last one.
bool mixBlock();
// Appends a voice unless all kMaxVoices are playing.
bool startVoice(uint32_t sampleData, int32_t sampleCount, int32_t gain);
// Diagnostic messages into the control block's ring (none in the regular flow).
void sendText(const char* text);
void sendNumber(int32_t value);

// For the PC's tests, engines and tools.
MusicRingState musicRingState();
uint32_t musicRingFill();
int activeVoices();

extern "C" {
// The start-up code's entry: coprocStart, then serviceStep until coprocQuit,
// with spinWait(kIdleSpinIterations) after every pass that did nothing.
void coprocMain(void);
// Called by the decoder after each codebook it prepares for a new stream.
void decoderHook(void);
// A count-down loop of the given number of iterations.
void spinWait(int32_t iterations);
}

#ifndef QUIBBO_COPROC_IMAGE
// The program's own variables (co-processor addresses and counts only), for a
// console state on the PC.
size_t coprocProgramStateBytes();
void coprocProgramSave(uint8_t* to);
void coprocProgramRestore(const uint8_t* from);
// Whether saved variables are ones the program can have made: every address
// and span inside the window, every position inside its ring or buffer. A
// state from outside the process is checked before it is put back.
bool coprocProgramStateValid(const uint8_t* from);
// While muted the decoder's hook mixes nothing (a console state's decoder
// records being built again).
void setDecoderHookMuted(bool muted);
#endif
