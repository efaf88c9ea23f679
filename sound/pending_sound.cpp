// Operations of the sound path that are not built yet; each goes when it lands.
#include "sound/audio_output.h"
#include "sound/coproc_link.h"

void soundInit() {}
int soundPump() { return 0; }
void soundVolumeUp() {}
void soundVolumeDown() {}
void soundShutdown() {}
void soundUploadMusic() {}
void soundPlay() {}
