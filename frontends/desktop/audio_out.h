#pragma once
// The host's audio output, which plays what the simulated sound device
// drains (real clock only: the virtual clock runs faster than listening).
#include <cstdint>
#include <string>

#include "console/session/audio_ring.h"

// Opens the default output for 44,100 Hz, 16-bit stereo.
bool audioOpen(std::string& error);
// Queues drained frames for the host's audio thread, which starts (and starts
// again after running dry) with a short cushion queued; frames that find the
// queue full (the host plays slower than the console's clock) are dropped.
void audioPlay(const int16_t* samples, uint32_t frames);
// Paused with the console: what is queued waits.
void audioSetPaused(bool paused);
AudioRingStats audioStats();
void audioClose();
