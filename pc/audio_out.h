#pragma once
// The host's audio output, which plays what the simulated sound device
// drains (real clock only: the virtual clock runs faster than listening).
#include <cstdint>
#include <string>

// Opens the default output for 44,100 Hz, 16-bit stereo.
bool audioOpen(std::string& error);
// Queues drained frames. Keeps the host a little ahead of the device: it
// starts and restarts after a gap with a short cushion of silence, and drops
// sound when the host falls too far behind.
void audioPlay(const int16_t* samples, uint32_t frames);
void audioClose();
