#pragma once
// The scrolling noise background. A 320 x 240 ring of columns: each frame 4
// new columns overwrite the 4 oldest and the ring is copied into the Canvas
// view starting at its oldest column, so the picture moves 4 pixels left.
#include <cstdint>

#include "imagery/colour_ramp.h"

// Noise kinds of the background.
constexpr int32_t kKindNoise2d = 1;
constexpr int32_t kKindMarble = 2;
constexpr int32_t kKindTurbulence = 3;

constexpr int kRingWidth = 320;
constexpr int kRingHeight = 240;

// What the background looks like and how far its cross-fade has come; the
// ramp changes (ramp_presets.h) write it, the renderer only reads it.
struct BackgroundStyle {
  int32_t previousKind;   // noise kind faded from
  int32_t nextKind;       // noise kind faded to
  int32_t previousScale;  // zoom at the start of the fade: 50, 100, 200 or 500
  int32_t nextScale;      // zoom at its end
  int32_t fadeCounter;    // fade clock, +4 per frame in which it runs
  int32_t fadeEnd;        // clock value at which the fade is complete
  int32_t zoom;           // Fp12 lattice distance between neighbouring pixels
  ColourRamp currentRamp; // colours faded from, with steps towards targetRamp
  ColourRamp targetRamp;  // colours faded to
};

BackgroundStyle& backgroundStyle();
// Fade progress 0..1020: fadeCounter - fadeEnd + 1024.
int32_t backgroundFadeProgress();

// The value of a noise kind at Fp12 lattice coordinates, about 0..4095 before
// the renderer clamps it (marble reaches 4096, turbulence about 4660); 0 for
// a kind outside 1..3.
int32_t backgroundKindValue(int32_t kind, int32_t x, int32_t y);

// Computes all 320 columns, then copies the ring into the Canvas (start-up).
void renderWholeBackground();
// The per-frame step: 4 new columns, scroll by 4, copy into the Canvas.
void scrollBackground();
// Copies a rectangle of the ring, counted from its oldest column, into the
// Canvas view; runs that pass ring column 319 continue from column 0.
void copyBackground(int srcX, int srcY, int dstX, int dstY, int width, int height);

// For tests and tools: the ring (row-major, stride 320), the oldest ring
// column and the Fp12 x coordinate of the next column to compute.
const uint16_t* backgroundRing();
int32_t backgroundScrollColumn();
uint32_t backgroundNoiseX();
