#pragma once
// The co-processor and its music playback, reached through the register
// window and the control block in the shared window.
#include <cstdint>

// Reset control: held keeps the co-processor in reset; either way its memory
// bank places its address 0 at the shared window.
void coprocSetReset(bool held);
// The co-processor clock: running or stopped, the other clock enables kept.
void coprocSetClock(bool running);
// Reset held, then clock stopped.
void coprocHalt();
// Halts the co-processor, copies the built-in program image to window offset
// 0 and releases it; it starts at its reset vector.
void coprocUploadAndStart();
void coprocUploadImageAndStart(const uint8_t* image, uint32_t length);

// Copies the built-in music stream to musicAddress and asks the co-processor
// to open it from the start.
void soundUploadMusic();
void soundUploadMusicStream(const uint8_t* stream, uint32_t length);

// Playback requests; each writes control-block fields only.
void soundPlay();
void soundRestart();
void soundStop();
void soundEffectsOn();
void soundEffectsOff();
bool soundIsReady();

// Prints one message of the co-processor's diagnostic channel ("940: ...");
// returns 1 if more bytes are waiting, else 0.
int soundDrainMessages();
