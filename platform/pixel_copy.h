#pragma once
// Copies of RGB565 pixel runs: the bulk of a frame's memory traffic (the
// background into the Canvas and the Canvas view into the framebuffer, 150 KB
// each).
#include <cstdint>

// Copies count pixels from source to target; the runs must not overlap. Runs
// whose addresses agree modulo 4 bytes go by whole cache lines.
void copyPixels(uint16_t* target, const uint16_t* source, int count);
// The same for rows rows of width pixels, each row pitch pixels (of its own
// surface) below the one before.
void copyPixelRows(uint16_t* target, int targetPitch, const uint16_t* source, int sourcePitch, int width, int rows);
