#include "sprites/distance.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/fixed_point.h"
#include "platform/startup_made.h"

namespace {

constexpr int32_t kSqrtTableSize = 65536;

// SqrtTable: entry n = Fp8 distance whose square is n / 16 square pixels.
QUIBBO_STARTUP_MADE int32_t sqrtTable[kSqrtTableSize];

// Coordinate differences are held to +-2^24 (65,536 px in Fp8), far beyond any
// distance the table serves, so that the 64-bit squares and products below
// never overflow whatever the arguments.
constexpr int64_t kMaxDeltaFp8 = fp8(65536);

int64_t delta(int32_t a, int32_t b) {
  int64_t d = int64_t{a} - b;
  return d > kMaxDeltaFp8 ? kMaxDeltaFp8 : d < -kMaxDeltaFp8 ? -kMaxDeltaFp8 : d;
}

// Squares and products are taken in 64 bits: for points up to 181 px apart
// this is the 32-bit arithmetic exactly, and beyond that nothing wraps, so far
// points read the last entry instead of a wrapped index.
int32_t lookupSquared(int64_t dx, int64_t dy) {
  int64_t n = ((dy * dy >> 8) + (dx * dx >> 8)) >> 4;
  return sqrtTable[n < kSqrtTableSize ? n : kSqrtTableSize - 1];
}

// (remainder << 8) / divisor for 0 <= remainder < divisor, by long division;
// 2 x divisor must fit the type.
template <typename Int>
int32_t quotientByte(Int remainder, Int divisor) {
  int32_t quotient = 0;
  for (int bit = 0; bit < 8; ++bit) {
    remainder <<= 1;
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return quotient;
}

// floor(sqrt(v)) for v < 2^50, bit by bit.
uint64_t integerSqrt(uint64_t v) {
  uint64_t root = 0;
  for (uint64_t bit = uint64_t{1} << 48; bit != 0; bit >>= 2) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

// Entry n is, in single precision, (int)(sqrtf(16 n / 256) * 256 + 0.5f): the
// rounding of each step shows in some entries (entry 4095 is 4096, not the
// exactly rounded 4095). The console has no floating point, so the same
// roundings are done here in integers, without its slow software square root:
//  - 16 n / 256 = n / 16 exactly, and sqrtf rounds once: the result is
//    RN(sqrt n) / 4, and times 256 it is RN(sqrt n) * 64, all exact, where
//    RN(sqrt n) = m * 2^(e - 23) with 24-bit m (2^e <= sqrt n < 2^(e + 1));
//  - adding 0.5 rounds once more, to 24 bits, ties to even;
//  - the conversion truncates.
int32_t sqrtTableValue(uint32_t n) {
  if (n == 0) return 0;  // (int)0.5f
  int e = 0;
  while ((uint64_t{4} << (2 * e)) <= n) ++e;  // 4^e <= n < 4^(e + 1)
  const uint64_t scaled = uint64_t{n} << (46 - 2 * e);
  uint64_t m = integerSqrt(scaled);
  if (scaled - m * m > m) ++m;  // round to nearest; sqrt never ties
  // RN(sqrt n) * 64 + 0.5 = (m + 2^(16 - e)) * 2^(e - 17).
  uint64_t sum = m + (uint64_t{1} << (16 - e));
  int shift = 17 - e;
  if (sum >= (uint64_t{1} << 24)) {  // 25 bits: drop one, ties to even
    const uint64_t dropped = sum & 1;
    sum >>= 1;
    --shift;
    if (dropped && (sum & 1)) ++sum;
  }
  return static_cast<int32_t>(sum >> shift);
}

}  // namespace

void buildSqrtTable() {
  for (int32_t n = 0; n < kSqrtTableSize; ++n) sqrtTable[n] = sqrtTableValue(static_cast<uint32_t>(n));
}

int32_t sqrtTableEntry(int32_t n) {
  if (n < 0 || n >= kSqrtTableSize) n = kSqrtTableSize - 1;
  return sqrtTable[n];
}

int32_t tableDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return lookupSquared(delta(x1, x2), delta(y1, y2));
}

int32_t exactDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t dx = delta(x1, x2);
  int64_t dy = delta(y1, y2);
  float pixels = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  float distanceFp8 = pixels * 256.0f;
  distanceFp8 = distanceFp8 + 0.5f;
  // Beyond 2^31 / 256 pixels there is no int32 answer; keep the largest.
  if (distanceFp8 >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(distanceFp8);
}

namespace {

inline int32_t segmentDistanceAt(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  int64_t vx = delta(px, ax), vy = delta(py, ay);
  int64_t dx = delta(bx, ax), dy = delta(by, ay);
  int64_t dot = (dy * vy >> 8) + (dx * vx >> 8);
  if (dot <= 0) return lookupSquared(vx, vy);
  int64_t len2 = (dy * dy >> 8) + (dx * dx >> 8);
  if (dot >= len2) return lookupSquared(delta(px, bx), delta(py, by));
  // Foot of the perpendicular, t = (dot << 8) / len2, 0 <= t < 256 in 1/256
  // of the segment. As 0 < dot < len2 the quotient has 8 bits: eight steps of
  // long division, far cheaper than a general division on the console, which
  // has no divider. Segments shorter than 181 px do it in 32 bits.
  int64_t t;
  if (len2 <= (std::numeric_limits<int32_t>::max() >> 8)) {
    t = quotientByte(static_cast<int32_t>(dot), static_cast<int32_t>(len2));
  } else {
    t = quotientByte(dot, len2);
  }
  int64_t ex = vx - (t * dx >> 8);
  int64_t ey = vy - (t * dy >> 8);
  return lookupSquared(ex, ey);
}

}  // namespace

int32_t segmentDistance(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  return segmentDistanceAt(px, py, ax, ay, bx, by);
}

namespace {

// A row whose coordinate differences all lie within +-64 px (Fp8) can be done
// in 32 bits, stepping from pixel to pixel: the squares, products and the
// quotient of segmentDistanceAt stay under 2^31 and equal its 64-bit ones.
constexpr int64_t kShortDeltaFp8 = fp8(64);

bool isShort(int64_t d) { return d >= -kShortDeltaFp8 && d <= kShortDeltaFp8; }

bool fitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

int32_t lookupSquaredSum(int32_t squaresFp8) {
  const int32_t n = squaresFp8 >> 4;
  return sqrtTable[n < kSqrtTableSize ? n : kSqrtTableSize - 1];
}

// floor(numerator / divisor) and the remainder, 0 <= rest < divisor, for a
// positive divisor.
struct FloorQuotient {
  int32_t quotient, rest;
};
FloorQuotient floorDivide(int32_t numerator, int32_t divisor) {
  FloorQuotient q = {numerator / divisor, numerator % divisor};
  if (q.rest < 0) {
    q.rest += divisor;
    --q.quotient;
  }
  return q;
}

// segmentDistanceAt along a row, one pixel (256 in Fp8) at a time. With v the
// pixel less end a, and d = b - a, every term is whole in the step:
//  - dot = (dy vy >> 8) + (dx vx >> 8) grows by dx, as dx (vx + 256) >> 8 is
//    (dx vx >> 8) + dx exactly; so the pixels nearest end a (dot <= 0), those
//    nearest end b (dot >= len2) and those beside the segment come in runs;
//  - in a run at an end, vx vx >> 8 grows by 2 vx + 256, likewise;
//  - beside the segment, t = (dot << 8) / len2 is kept as quotient and
//    remainder of a division whose numerator grows by 256 dx (one division
//    per run instead of eight steps per pixel), and t dx, t dy follow it.
void shortSegmentRow(int32_t vx, int32_t vy, int32_t dx, int32_t dy, int count, int32_t* out) {
  const int32_t len2 = (dy * dy >> 8) + (dx * dx >> 8);
  int32_t dot = (dy * vy >> 8) + (dx * vx >> 8);
  int i = 0;
  while (i < count) {
    if (dot <= 0 || dot >= len2) {
      // Nearest an end: the distance to it.
      const bool endA = dot <= 0;
      int32_t ex = endA ? vx : vx - dx;
      const int32_t ey = endA ? vy : vy - dy;
      const int32_t eySquare = ey * ey >> 8;
      int32_t exSquare = ex * ex >> 8;
      do {
        out[i] = lookupSquaredSum(eySquare + exSquare);
        exSquare += 2 * ex + 256;
        ex += 256;
        vx += 256;
        dot += dx;
      } while (++i < count && (endA ? dot <= 0 : dot >= len2));
    } else {
      // Beside the segment: 0 < dot < len2, so 0 <= t < 256.
      FloorQuotient t = floorDivide(dot * 256, len2);
      const FloorQuotient step = floorDivide(dx * 256, len2);
      int32_t tdx = t.quotient * dx, tdy = t.quotient * dy;
      const int32_t stepDx = step.quotient * dx, stepDy = step.quotient * dy;
      do {
        const int32_t ex = vx - (tdx >> 8);
        const int32_t ey = vy - (tdy >> 8);
        out[i] = lookupSquaredSum((ey * ey >> 8) + (ex * ex >> 8));
        vx += 256;
        dot += dx;
        tdx += stepDx;
        tdy += stepDy;
        t.rest += step.rest;
        if (t.rest >= len2) {
          t.rest -= len2;
          tdx += dx;
          tdy += dy;
        }
      } while (++i < count && dot > 0 && dot < len2);
    }
  }
}

}  // namespace

void segmentDistancesAlongRow(int32_t left, int count, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                              int32_t* out) {
  if (count <= 0) return;
  const int64_t vxFirst = int64_t{left} * 256 - ax;
  const int64_t vxLast = vxFirst + int64_t{count - 1} * 256;
  const int64_t vy = int64_t{y} * 256 - ay;
  const int64_t dx = int64_t{bx} - ax, dy = int64_t{by} - ay;
  const bool degenerate = (dy * dy >> 8) + (dx * dx >> 8) == 0;  // dot never lies strictly inside
  // The pixels' own Fp8 coordinates must fit 32 bits, as in the loop below.
  const bool inRange = fitsInt32(int64_t{left} * 256) && fitsInt32((int64_t{left} + count - 1) * 256) &&
                       fitsInt32(int64_t{y} * 256);
  if (!degenerate && inRange && isShort(vxFirst) && isShort(vxLast) && isShort(vy) && isShort(dx) && isShort(dy)) {
    shortSegmentRow(static_cast<int32_t>(vxFirst), static_cast<int32_t>(vy), static_cast<int32_t>(dx),
                    static_cast<int32_t>(dy), count, out);
    return;
  }
  // Far or degenerate: pixel by pixel in 64 bits (inlined here, the segment's
  // own terms leave the loop).
  for (int i = 0; i < count; ++i) out[i] = segmentDistanceAt((left + i) * 256, y * 256, ax, ay, bx, by);
}

void pointDistancesAlongRow(int32_t left, int count, int32_t y, int32_t cx, int32_t cy, int32_t* out) {
  if (count <= 0) return;
  const int64_t dxFirst = int64_t{left} * 256 - cx;
  const int64_t dxLast = dxFirst + int64_t{count - 1} * 256;
  const int64_t dy = int64_t{y} * 256 - cy;
  const bool inRange = fitsInt32(int64_t{left} * 256) && fitsInt32((int64_t{left} + count - 1) * 256) &&
                       fitsInt32(int64_t{y} * 256);
  if (inRange && isShort(dxFirst) && isShort(dxLast) && isShort(dy)) {
    // As in shortSegmentRow: dx dx >> 8 grows by 2 dx + 256 a pixel.
    const int32_t dySquare = static_cast<int32_t>(dy * dy >> 8);
    int32_t dx = static_cast<int32_t>(dxFirst);
    int32_t dxSquare = dx * dx >> 8;
    for (int i = 0; i < count; ++i) {
      out[i] = lookupSquaredSum(dySquare + dxSquare);
      dxSquare += 2 * dx + 256;
      dx += 256;
    }
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = tableDistance((left + i) * 256, y * 256, cx, cy);
}

int32_t ringDistance(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t radius) {
  int32_t d = tableDistance(px, py, cx, cy);
  return radius >= d ? radius - d : d - radius;
}
