#pragma once
// The main processor's sound output: the shared window, the sound device, the
// PCM ring between them and the volume. Finished blocks come from the
// co-processor through the control block; the device is never waited for.
#include <cstdint>

#include "sound/shared_window.h"

// Halts the co-processor, maps the shared window, opens and configures
// "/dev/dsp", resets the ring and the control block and starts the
// co-processor. Without the window or the device the game runs silent.
void soundInit();
// Takes at most one finished block into the ring and writes what the device
// accepts; returns the bytes written.
int soundPump();
void soundVolumeUp();
void soundVolumeDown();
// Halts the co-processor, closes the device and unmaps the window.
void soundShutdown();

// For the co-processor link: the mapped window and its control block, or
// null when sound is off (nothing mapped, or no device and so no set-up).
uint8_t* soundWindow();
SoundControlBlock* soundControlBlock();
