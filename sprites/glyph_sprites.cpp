// The title-logo glyphs: each a distance field of stroke centre lines (segments
// and rings, some rings only on one side of a row or column), turned into 16
// frames of growing stroke thickness. The title reads C, O, O, O, L ("COOOL")
// and the time of play 4:05.
#include <algorithm>

#include "imagery/ramp_presets.h"
#include "platform/canvas.h"
#include "sprites/distance.h"
#include "sprites/sprites.h"
#include "platform/startup_made.h"

namespace {

constexpr int kPlanePixels = kGlyphPlaneSide * kGlyphPlaneSide;
constexpr int kLetterWidth = 64;  // drawn columns of glyphs 1-3
constexpr int kDigitWidth = 48;   // glyphs 4-6
constexpr int kLetterBoxOffset = 10;  // the plane's letter box starts at (10, 10)

// Where a ring applies. Coordinates are plane pixels.
enum class Side {
  All,
  RowsAbove,       // rows < limit
  RowsFrom,        // rows >= limit
  ColumnsLeftOf,   // columns < limit
  ColumnsFrom,     // columns >= limit
};

struct Primitive {
  bool ring;       // else a segment
  int ax, ay;      // segment start, or ring centre
  int bx, by;      // segment end; bx is the ring's radius
  Side side;
  int limit;
};

constexpr Primitive segment(int ax, int ay, int bx, int by) { return {false, ax, ay, bx, by, Side::All, 0}; }
constexpr Primitive ring(int cx, int cy, int radius, Side side = Side::All, int limit = 0) {
  return {true, cx, cy, radius, 0, side, limit};
}

struct GlyphShape {
  Primitive parts[5];
  int count;
};

// Centre lines inside the letter box (10, 10)-(50, 50): even the thickest
// stroke (9.8 px and the 1 px edge) stays inside the 64 x 64 plane, and
// neighbouring letters, 60 px apart, just touch at the thickest frame.
const GlyphShape kShapes[kGlyphCount] = {
    // 1: C, a left half-ring whose ends run on straight to the column the L
    // ends at.
    {{ring(30, 30, 20, Side::ColumnsLeftOf, 30), segment(30, 10, 46, 10), segment(30, 50, 46, 50)}, 3},
    // 2: O, a full ring: a ball.
    {{ring(30, 30, 20)}, 1},
    // 3: L.
    {{segment(10, 10, 10, 50), segment(10, 50, 46, 50)}, 2},
    // 4: the digit 4.
    {{segment(10, 10, 10, 30), segment(10, 30, 30, 30), segment(30, 10, 30, 50)}, 3},
    // 5: the digit 0, two sides and two half-rings.
    {{segment(10, 20, 10, 40), segment(30, 20, 30, 40), ring(20, 20, 10, Side::RowsAbove, 20),
      ring(20, 40, 10, Side::RowsFrom, 40)},
     4},
    // 6: the digit 5.
    {{segment(10, 10, 30, 10), segment(10, 10, 10, 30), segment(10, 30, 20, 30), segment(10, 50, 20, 50),
      ring(20, 40, 10, Side::ColumnsFrom, 20)},
     5},
};

QUIBBO_STARTUP_MADE uint16_t glyphPlanes[kGlyphCount][kGlyphFrames][kPlanePixels];

// Per plane row, the columns [first, end) outside which every pixel is key:
// drawing skips the empty run-in and run-out of each row.
struct RowSpan {
  uint8_t first, end;
};
QUIBBO_STARTUP_MADE RowSpan glyphRowSpans[kGlyphCount][kGlyphFrames][kGlyphPlaneSide];

RowSpan keyFreeSpan(const uint16_t* row) {
  int first = 0, end = kGlyphPlaneSide;
  while (first < end && row[first] == kGlyphKey) ++first;
  while (end > first && row[end - 1] == kGlyphKey) --end;
  return {static_cast<uint8_t>(first), static_cast<uint8_t>(end)};
}

// Whether a primitive applies at a point of the plane (Fp8 coordinates).
bool applies(const Primitive& p, int32_t px, int32_t py) {
  const int32_t limit = p.limit * 256;
  switch (p.side) {
    case Side::All: return true;
    case Side::RowsAbove: return py < limit;
    case Side::RowsFrom: return py >= limit;
    case Side::ColumnsLeftOf: return px < limit;
    case Side::ColumnsFrom: return px >= limit;
  }
  return true;
}

// The glyph's field at a point of the plane (Fp8 coordinates): the distance
// to its nearest centre line.
int32_t glyphField(const GlyphShape& shape, int32_t px, int32_t py) {
  int32_t d = FarDistance;
  for (int i = 0; i < shape.count; ++i) {
    const Primitive& p = shape.parts[i];
    if (!p.ring) {
      d = std::min(d, segmentDistance(px, py, p.ax * 256, p.ay * 256, p.bx * 256, p.by * 256));
    } else if (applies(p, px, py)) {
      d = std::min(d, ringDistance(px, py, p.ax * 256, p.ay * 256, p.bx * 256));
    }
  }
  return d;
}

}  // namespace

uint16_t classifyStroke(int32_t d, int32_t t, const ColourRamp& ramp) {
  if (d <= t - 128) return ramp.colourAt(2 * ((d * 2048) / (t + 128)));
  if (d < t + 128) return 0;
  return kGlyphKey;
}

namespace {

// classifyStroke for one frame's thickness over a whole plane. The division
// by t + 128, the same for every pixel, becomes a multiply by its reciprocal
// rounded up (the quotient comes out at most one too high, and is corrected):
// the console has no divider.
class StrokeClassifier {
 public:
  StrokeClassifier(int32_t t, const ColourRamp& ramp)
      : t_(t), divisor_(static_cast<uint32_t>(t + 128)), reciprocal_((uint64_t{1} << 32) / divisor_ + 1), ramp_(ramp) {}

  uint16_t operator()(int32_t d) const {
    if (d < 0) return classifyStroke(d, t_, ramp_);
    if (d <= t_ - 128) {
      const uint32_t n = static_cast<uint32_t>(d) * 2048;  // d < t, far below 2^20
      uint32_t q = static_cast<uint32_t>((uint64_t{n} * reciprocal_) >> 32);
      if (q * divisor_ > n) --q;
      return ramp_.colourAt(2 * static_cast<int32_t>(q));
    }
    if (d < t_ + 128) return 0;
    return kGlyphKey;
  }

 private:
  int32_t t_;
  uint32_t divisor_;
  uint64_t reciprocal_;
  const ColourRamp& ramp_;
};

}  // namespace

void buildGlyphSprites() {
  for (int g = 0; g < kGlyphCount; ++g) {
    const ColourRamp& ramp = g < 3 ? glyphRamp1() : glyphRamp2();
    int32_t field[kPlanePixels];  // the same in every frame; only the thickness grows
    for (int row = 0; row < kGlyphPlaneSide; ++row)
      for (int column = 0; column < kGlyphPlaneSide; ++column)
        field[row * kGlyphPlaneSide + column] = glyphField(kShapes[g], column * 256, row * 256);
    for (int f = 0; f < kGlyphFrames; ++f) {
      const StrokeClassifier classify(glyphStrokeFp8(f), ramp);
      for (int i = 0; i < kPlanePixels; ++i) glyphPlanes[g][f][i] = classify(field[i]);
    }
    for (int f = 0; f < kGlyphFrames; ++f)
      for (int row = 0; row < kGlyphPlaneSide; ++row)
        glyphRowSpans[g][f][row] = keyFreeSpan(glyphPlanes[g][f] + row * kGlyphPlaneSide);
  }
}

const uint16_t* glyphFrame(int glyph, int frame) { return glyphPlanes[glyph - 1][frame]; }

uint16_t glyphColourAt(int glyph, int frame, int32_t xFp8, int32_t yFp8) {
  const ColourRamp& ramp = glyph <= 3 ? glyphRamp1() : glyphRamp2();
  return classifyStroke(glyphField(kShapes[glyph - 1], xFp8, yFp8), glyphStrokeFp8(frame), ramp);
}

void drawGlyph(int glyph, int x, int y, int frame) {
  const uint16_t* plane = glyphFrame(glyph, frame);
  const RowSpan* spans = glyphRowSpans[glyph - 1][frame];
  const int width = glyph <= 3 ? kLetterWidth : kDigitWidth;
  for (int r = 0; r < kGlyphPlaneSide; ++r) {
    uint16_t* out = canvasViewPixel(x - kLetterBoxOffset, y - kLetterBoxOffset + r);
    const uint16_t* in = plane + r * kGlyphPlaneSide;
    const int end = std::min<int>(spans[r].end, width);
    for (int c = spans[r].first; c < end; ++c)
      if (in[c] != kGlyphKey) out[c] = in[c];
  }
}
