// The balls: soft discs computed per pixel each time they are drawn, and the
// glow of a touched ball, a ring that widens frame by frame, from 12 sprites
// built at start-up.
#include <algorithm>

#include "game/ball_schedule.h"
#include "imagery/noise.h"
#include "imagery/ramp_presets.h"
#include "platform/canvas.h"
#include "platform/fixed_point.h"
#include "sprites/distance.h"
#include "sprites/sprites.h"
#include "platform/startup_made.h"

namespace {

// Glow sprite k's peak is 8 x gain: 128 up to k = 6, then fading out.
constexpr int32_t kGlowGain[kBallGlowSprites] = {16, 16, 16, 16, 16, 16, 16, 13, 10, 7, 4, 4};
constexpr int32_t kGlowBandFp8 = fp8(24);  // the ring is 24 px wide

constexpr int glowOffset(int k) {
  int offset = 0;
  for (int i = 0; i < k; ++i) offset += ballGlowSide(i) * ballGlowSide(i);
  return offset;
}
constexpr int kGlowPixels = glowOffset(kBallGlowSprites);  // 64,640

constexpr int glowRowOffset(int k) {
  int offset = 0;
  for (int i = 0; i < k; ++i) offset += ballGlowSide(i);
  return offset;
}
constexpr int kGlowRows = glowRowOffset(kBallGlowSprites);  // 816

// Intensities 0..255 in bytes: 64 KB, of which a glow reads one sprite, up to
// 12.5 KB, through the 16 KB data cache.
QUIBBO_STARTUP_MADE uint8_t glowSprites[kGlowPixels];

// The columns first..last of a sprite row that hold any glow (none when first
// is past last): a ring leaves the corners of its square dark.
struct GlowRowExtent {
  uint8_t first, last;
};
QUIBBO_STARTUP_MADE GlowRowExtent glowRowExtents[kGlowRows];

// Indices first..last (inclusive) of a run that starts at Canvas coordinate
// origin, cut to 0..canvasSize-1: the margins take whatever lies off the
// view, and nothing may land outside the Canvas.
struct Span {
  int first, last;
};
Span clipToCanvas(int first, int last, int origin, int canvasSize) {
  return {std::max(first, -origin), std::min(last, canvasSize - 1 - origin)};
}

uint16_t darken(uint16_t pixel, int32_t m) {
  const int32_t red = ((pixel >> 11) * m) >> 8;
  const int32_t green = (((pixel >> 5) & 63) * m) >> 8;
  const int32_t blue = ((pixel & 31) * m) >> 8;
  return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

}  // namespace

namespace {

// Inlined into the row loops below; one call per pixel would cost as much as
// the shading itself.
[[gnu::always_inline]] inline void shadeOne(uint16_t& pixel, int32_t d, int32_t r, const ColourRamp& ramp) {
  if (d <= r - 128) {
    pixel = ramp.colourAt(2 * d);
  } else if (d < r + 128) {
    pixel = darken(pixel, d - (r - 128));  // 1..255 across the edge band
  }
}

}  // namespace

void shadeSoftEdge(uint16_t& pixel, int32_t d, int32_t r, const ColourRamp& ramp) { shadeOne(pixel, d, r, ramp); }

void shadeSoftEdgeRow(uint16_t* pixels, const int32_t* distances, int count, int32_t r, const ColourRamp& ramp) {
  for (int i = 0; i < count; ++i) shadeOne(pixels[i], distances[i], r, ramp);
}

void buildBallSprites() {
  for (int k = 0; k < kBallGlowSprites; ++k) {
    const int n = ballGlowSide(k);
    const int h = n / 2;
    uint8_t* sprite = glowSprites + glowOffset(k);
    GlowRowExtent* extents = glowRowExtents + glowRowOffset(k);
    for (int i = 0; i < n; ++i) {
      extents[i] = {static_cast<uint8_t>(n), 0};
      for (int j = 0; j < n; ++j) {
        // e runs from 0, 12 px inside the ring's peak radius of 4k px, to 6144
        // 12 px outside it; the glow is half a sine wave across that band.
        const int32_t e = exactDistance(j, i, h, h) + 3072 - 1024 * k;
        int32_t v = 0;
        if (e >= 0 && e < kGlowBandFp8) {
          const int32_t angle = (e * kPiFp12) / kGlowBandFp8;  // 0..pi, Fp12 radians
          v = std::clamp((sineAt(angle) * kGlowGain[k]) >> 9, 0, 255);
        }
        sprite[i * n + j] = static_cast<uint8_t>(v);
        if (v != 0) {
          if (j < extents[i].first) extents[i].first = static_cast<uint8_t>(j);
          extents[i].last = static_cast<uint8_t>(j);
        }
      }
    }
  }
}

const uint8_t* ballGlowSprite(int k) { return glowSprites + glowOffset(k); }

void drawBallDisc(int32_t cx, int32_t cy, int32_t r, const ColourRamp& ramp) {
  const Span rows = clipToCanvas((cy - r + 128) >> 8, (cy + r + 128) >> 8, kCanvasMargin, kCanvasHeight);
  const Span columns = clipToCanvas((cx - r + 128) >> 8, (cx + r + 128) >> 8, kCanvasMargin, kCanvasWidth);
  const int count = columns.last - columns.first + 1;
  int32_t distances[kCanvasWidth];  // one row of the square at most
  for (int y = rows.first; y <= rows.last && count > 0; ++y) {
    pointDistancesAlongRow(columns.first, count, y, cx, cy, distances);
    shadeSoftEdgeRow(canvasViewPixel(columns.first, y), distances, count, r, ramp);
  }
}

namespace {

// Adds values[j] for j = first..last into one channel of pixels[j], saturating.
void addGlowToRed(uint16_t* pixels, const uint8_t* values, int first, int last) {
  for (int j = first; j <= last; ++j) {
    const int v = values[j];
    if (v == 0) continue;
    uint16_t& p = pixels[j];
    const int red = std::min(31, (p >> 11) + (v >> 3));
    p = static_cast<uint16_t>((p & 0x07FF) | red << 11);
  }
}

void addGlowToGreen(uint16_t* pixels, const uint8_t* values, int first, int last) {
  for (int j = first; j <= last; ++j) {
    const int v = values[j];
    if (v == 0) continue;
    uint16_t& p = pixels[j];
    const int green = std::min(63, ((p >> 5) & 63) + (v >> 2));
    p = static_cast<uint16_t>((p & 0xF81F) | green << 5);
  }
}

}  // namespace

void addBallGlow(uint16_t* canvas, int32_t cx, int32_t cy, int32_t hitFrame, GlowChannel channel) {
  const int k = hitFrame / 2;
  if (k < 0 || k >= kBallGlowSprites) return;
  const int n = ballGlowSide(k);
  // Top-left in Canvas pixels: the sprite's centre pixel on the rounded centre.
  const int left = ((cx + 128) >> 8) - n / 2 + kCanvasMargin;
  const int top = ((cy + 128) >> 8) - n / 2 + kCanvasMargin;
  const Span rows = clipToCanvas(0, n - 1, top, kCanvasHeight);
  const Span columns = clipToCanvas(0, n - 1, left, kCanvasWidth);
  const uint8_t* sprite = ballGlowSprite(k);
  const GlowRowExtent* extents = glowRowExtents + glowRowOffset(k);
  for (int i = rows.first; i <= rows.last; ++i) {
    uint16_t* row = canvas + (top + i) * kCanvasWidth + left;
    const int first = std::max(columns.first, static_cast<int>(extents[i].first));
    const int last = std::min(columns.last, static_cast<int>(extents[i].last));
    if (channel == GlowChannel::Red) {
      addGlowToRed(row, sprite + i * n, first, last);
    } else {
      addGlowToGreen(row, sprite + i * n, first, last);
    }
  }
}

void drawBall(uint16_t* canvas, int32_t cx, int32_t cy, int32_t r, int32_t flags, int32_t hitFrame) {
  const bool red = (flags & kBallRed) != 0;
  if (flags & kBallHit) {
    addBallGlow(canvas, cx, cy, hitFrame, red ? GlowChannel::Red : GlowChannel::Green);
  } else {
    drawBallDisc(cx, cy, r, red ? ringRamp() : whiteRamp());
  }
}
