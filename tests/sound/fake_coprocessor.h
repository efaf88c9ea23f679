#pragma once
// A stand-in for the co-processor program on the simulated console, driven by
// the console's clock: whenever it is running (reset released, clock on) and
// the block slot is free, it mixes one block, a known tone while musicOn is
// set and silence otherwise, and hands it over with blockReady, as the real
// program does. The tone runs on only while it is mixed, so what reaches the
// speaker is toneFrame(0), toneFrame(1), ... without a gap.
#include <cstdint>

struct StereoFrame {
  int16_t left;
  int16_t right;
  bool operator==(const StereoFrame&) const = default;
};

// Frame t of the tone: 441 Hz on the left, 1,102.5 Hz on the right, neither
// zero at t = 0.
StereoFrame toneFrame(uint64_t t);

// Starts listening to the console's clock (after consolePowerOn).
void installFakeCoprocessor();
uint64_t fakeCoprocessorBlocks();
