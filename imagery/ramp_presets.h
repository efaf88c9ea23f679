#pragma once
// The game's colour ramps, the built-in preset table and the background style
// changes: every 256 frames of play the background moves to a new noise kind,
// zoom or colour ramp and cross-fades to it.
#include <cstdint>

#include "imagery/colour_ramp.h"

// The five sprite ramps, built once at start-up by initSpriteRamps. All have
// stops at 0, 1024, 2048, 3072, 3328 and 4096 and are black from 3328 on.
const ColourRamp& barRamp();     // the player bar: greens rising to white
const ColourRamp& whiteRamp();   // balls to catch: white up to 3072
const ColourRamp& ringRamp();    // balls to avoid: black with a white ring at 3072
const ColourRamp& glyphRamp1();  // half the logo glyphs: random colours
const ColourRamp& glyphRamp2();  // the other logo glyphs and title decorations
// The background's two ramps (fields of backgroundStyle(), background.h).
const ColourRamp& currentRamp();
const ColourRamp& targetRamp();

// The start-up style: "turbulence" at zoom 100, fade clock 0, fade end 1024.
void setInitialBackgroundStyle();
// The blue-to-violet start-up ramp into both background ramps; draws nothing.
void initBackgroundRamps();
// Builds the sprite ramps; the two glyph ramps take 18 random draws.
void initSpriteRamps();
// Builds the ramp from a random preset of the group (kind, scale); a pair
// without a group leaves the ramp as it is and draws nothing.
void loadPreset(ColourRamp& ramp, int32_t kind, int32_t scale);
// Starts a new background fade: the reached colours become the current ramp,
// the kind or the zoom may move, and a new preset becomes the target.
void changeRamp();
// The per-frame fade clock: +4, a change every 1024, and the gliding zoom.
void advanceBackgroundFade();
