#pragma once
// The main processor's sound output: the device, the PCM ring and the volume.
void soundInit();
int soundPump();
void soundVolumeUp();
void soundVolumeDown();
void soundShutdown();
