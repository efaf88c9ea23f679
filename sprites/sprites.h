#pragma once
// The title-logo glyph sprites and the ball glow sprites, built once at
// start-up from distance fields, and the balls drawn onto the Canvas each
// frame. Positions are view-relative (view (x, y) is Canvas (x + 64, y + 64));
// distances and centres are Fp8 (pixels x 256).
#include <cstdint>

#include "imagery/colour_ramp.h"
#include "platform/fixed_point.h"

constexpr int kGlyphCount = 6;       // numbered 1 to 6
constexpr int kGlyphFrames = 16;     // of growing stroke thickness
constexpr int kGlyphPlaneSide = 64;  // a frame is 64 x 64 pixels, pitch 64
constexpr uint16_t kGlyphKey = 0x07FF;  // transparent plane pixel
constexpr int kBallGlowSprites = 12;

// Stroke half-thickness of a glyph frame: 7 px for frame 0 up to 9.8125 px
// for frame 15, 3/16 px a frame.
constexpr int32_t glyphStrokeFp8(int frame) { return fp8(7) + 48 * frame; }
// Side of glow sprite k: 24, 32, ..., 112.
constexpr int ballGlowSide(int k) { return 24 + 8 * k; }

// One glyph-plane pixel for field value d and stroke half-thickness t (Fp8):
// inside (d <= t - 128) the ramp stretched from the centre line (position 0)
// to the outer edge of the edge band (4096), in the one-pixel edge band black,
// outside the key 0x07FF.
uint16_t classifyStroke(int32_t d, int32_t t, const ColourRamp& ramp);

// A soft-edged shape's effect on a pixel at field value d with edge radius r
// (Fp8; every caller passes 2048, 8 px): inside (d <= r - 128) the ramp colour
// at 2 d, in the one-pixel edge band the pixel darkened by (d - (r - 128)) / 256,
// outside unchanged.
void shadeSoftEdge(uint16_t& pixel, int32_t d, int32_t r, const ColourRamp& ramp);
// shadeSoftEdge over a row: pixels[i] by distances[i], i < count.
void shadeSoftEdgeRow(uint16_t* pixels, const int32_t* distances, int count, int32_t r, const ColourRamp& ramp);

// Fills the 6 x 16 glyph frames: glyphs 1-3 (the title lettering) in the
// colours glyphRamp1 has now, the digits 4, 0, 5 (glyphs 4-6) in glyphRamp2's.
// Needs the square-root table and the sprite ramps.
void buildGlyphSprites();
// Fills the 12 glow sprites (needs the sine table).
void buildBallSprites();

// Frame f (0..15) of glyph g (1..6): 64 x 64 pixels, row-major.
const uint16_t* glyphFrame(int glyph, int frame);
// What frame f of glyph g shows at any point of its plane, given in Fp8 plane
// pixels: at whole pixels, the frame's own pixel. Draws the letters at other
// sizes (the desktop icons); needs what buildGlyphSprites needs.
uint16_t glyphColourAt(int glyph, int frame, int32_t xFp8, int32_t yFp8);
// Glow sprite k (0..11): ballGlowSide(k) squared intensities 0..255, row-major.
const uint8_t* ballGlowSprite(int k);

// Copies frame f of glyph g onto the Canvas with its top-left at view
// (x - 10, y - 10), so that the letter box (10, 10) of the plane lands on
// (x, y); key pixels are skipped. Glyphs 4-6 are drawn 48 columns wide.
void drawGlyph(int glyph, int x, int y, int frame);

// A soft-edged disc of radius r about (cx, cy), Fp8, in the ramp's colours:
// shadeSoftEdge over the pixels of its bounding square.
void drawBallDisc(int32_t cx, int32_t cy, int32_t r, const ColourRamp& ramp);

enum class GlowChannel { Red, Green };
// Adds glow sprite hitFrame / 2 (nothing from hitFrame 24 on), centred on the
// rounded ball centre, into one channel of the Canvas, saturating.
void addBallGlow(uint16_t* canvas, int32_t cx, int32_t cy, int32_t hitFrame, GlowChannel channel);

// One ball by its flags (game/ball_schedule.h): untouched, a disc (green balls
// white, red balls dark with a white ring); touched, a glow in its colour.
void drawBall(uint16_t* canvas, int32_t cx, int32_t cy, int32_t r, int32_t flags, int32_t hitFrame);
