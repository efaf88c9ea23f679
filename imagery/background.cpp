#include "imagery/background.h"

#include "imagery/noise.h"
#include "platform/canvas.h"
#include "platform/fixed_point.h"
#include "platform/pixel_copy.h"

namespace {

BackgroundStyle style;
alignas(32) uint16_t ring[kRingHeight * kRingWidth];  // RGB565, row stride 320: rows start on cache lines
int32_t scrollColumn = 0;  // the oldest ring column, shown at the left edge
uint32_t noiseX = 0;       // Fp12 x of the next column; only grows, wrapping in 32 bits

constexpr int kColumnsPerFrame = 4;
constexpr int32_t kValueMax = 4095;
// Screen row 120 looks at lattice row 124 (Fp12), whatever the zoom.
constexpr int32_t kMiddleRow = kRingHeight / 2;
constexpr int32_t kMiddleRowYFp12 = fp12(124);

int32_t clampValue(int32_t v) { return v < 0 ? 0 : (v > kValueMax ? kValueMax : v); }
constexpr int32_t kValuesPerEntry = kRampEnd / kRampEntries;  // 8

// The ramp's colour at each ramp entry (8 values apart) at this frame's fade
// progress: built once per frame, where a pixel would otherwise read six
// Fp16 tables of the ramp (12 KB, mostly out of the cache) and multiply three
// times.
uint16_t fadedColours[kRampEntries];

void buildFadedColours(int32_t progress) {
  for (int k = 0; k < kRampEntries; ++k) fadedColours[k] = style.currentRamp.fadedColourAt(k * kValuesPerEntry, progress);
}

// Ring columns firstColumn.. (count of them, wrapping round the ring), whose
// Fp12 lattice x starts at x and grows by zoom per column. Row by row across the
// columns: neighbouring columns read the same lattice lines, which the second
// column on finds in the cache (column by column, each column alone sweeps
// more lines than the console's 16 KB data cache holds).
void renderColumns(int firstColumn, int count, uint32_t x, uint32_t zoom) {
  const int32_t progress = backgroundFadeProgress();
  const bool crossFade = style.nextKind != style.previousKind;
  buildFadedColours(progress);
  for (int32_t r = 0; r < kRingHeight; ++r) {
    const int32_t y = (r - kMiddleRow) * style.zoom + kMiddleRowYFp12;
    uint16_t* out = ring + r * kRingWidth;
    int column = firstColumn;
    for (int j = 0; j < count; ++j) {
      const int32_t xFp12 = static_cast<int32_t>(x + static_cast<uint32_t>(j) * zoom);
      int32_t m = backgroundKindValue(style.previousKind, xFp12, y);
      if (crossFade) {
        m = (progress * backgroundKindValue(style.nextKind, xFp12, y) + (1024 - progress) * m) >> 10;
      }
      // The ramp's entry of a clamped value: its colourAt(value) after the fade.
      out[column] = fadedColours[clampValue(m) / kValuesPerEntry];
      if (++column == kRingWidth) column = 0;
    }
  }
}

}  // namespace

BackgroundStyle& backgroundStyle() { return style; }

int32_t backgroundFadeProgress() { return style.fadeCounter - style.fadeEnd + 1024; }

// Values before clamping: up to 4096 for marble, about 4660 for turbulence.
// noise2d: the plain noise; marble: |sin| of a phase rising with y, perturbed
// by the sum of magnitudes (one stripe per ~8.4 lattice rows); turbulence:
// the signed five-octave sum mapped from about -8000..6000.
int32_t backgroundKindValue(int32_t kind, int32_t x, int32_t y) {
  switch (kind) {
    case kKindNoise2d:
      return (noiseAt(x, y) + 4096) / 2;
    case kKindMarble: {
      int32_t s = sineAt((3 * (absOctaveSum(x, y) + (y >> 3))) % kTwoPiFp12);
      return s < 0 ? -s : s;
    }
    case kKindTurbulence:
      return ((fractalNoise(x, y) + 8000) * 4096) / 14000;
    default:
      return 0;
  }
}

void renderWholeBackground() {
  const uint32_t zoom = static_cast<uint32_t>(style.zoom);
  renderColumns(scrollColumn, kRingWidth, noiseX, zoom);
  noiseX += kRingWidth * zoom;
  copyBackground(0, 0, 0, 0, kRingWidth, kRingHeight);
}

void scrollBackground() {
  const uint32_t zoom = static_cast<uint32_t>(style.zoom);
  renderColumns(scrollColumn, kColumnsPerFrame, noiseX, zoom);
  noiseX += kColumnsPerFrame * zoom;
  scrollColumn = (scrollColumn + kColumnsPerFrame) % kRingWidth;
  copyBackground(0, 0, 0, 0, kRingWidth, kRingHeight);
}

void copyBackground(int srcX, int srcY, int dstX, int dstY, int width, int height) {
  const int first = (scrollColumn + srcX) % kRingWidth;
  const int firstRun = width < kRingWidth - first ? width : kRingWidth - first;
  const uint16_t* src = ring + srcY * kRingWidth;
  uint16_t* dst = canvasViewPixel(dstX, dstY);
  copyPixelRows(dst, kCanvasWidth, src + first, kRingWidth, firstRun, height);
  copyPixelRows(dst + firstRun, kCanvasWidth, src, kRingWidth, width - firstRun, height);
}

const uint16_t* backgroundRing() { return ring; }
int32_t backgroundScrollColumn() { return scrollColumn; }
uint32_t backgroundNoiseX() { return noiseX; }
