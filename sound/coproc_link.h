#pragma once
// Control of the co-processor and its music playback.
void soundUploadMusic();
void soundPlay();
