#pragma once
// Distances in Fp8 (platform/fixed_point.h), from a square-root table
// built once at start-up. The balls' collision with the bar, the bar's glow,
// the glyph shapes and the ball sprites are all measured with these.
#include <cstdint>

// What a shape primitive that does not apply to a pixel adds to a minimum:
// 256 px in Fp8.
constexpr int32_t FarDistance = 65536;

// Fills SqrtTable: entry n is the Fp8 distance whose square is n / 16 square
// pixels (about 64 x sqrt(n)), computed in single precision. Call once at
// start-up, before any other operation here.
void buildSqrtTable();

// Entry n of the table; an index past the end (points 64 px or more apart)
// reads the last entry, 16384 (64 px).
int32_t sqrtTableEntry(int32_t n);

// Distance between two Fp8 points, from the table.
int32_t tableDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Distance between two points given in whole pixels, as Fp8, rounded in
// single precision (no table, so no range limit).
int32_t exactDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Distance from the Fp8 point (px, py) to the closed segment from (ax, ay) to
// (bx, by), from the table.
int32_t segmentDistance(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by);
// segmentDistance for the pixels (left + i, y), i < count, of one row (whole
// pixels, not Fp8) into out[i].
void segmentDistancesAlongRow(int32_t left, int count, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                              int32_t* out);

// tableDistance from the pixels (left + i, y), i < count, of one row (whole
// pixels) to the Fp8 point (cx, cy), into out[i].
void pointDistancesAlongRow(int32_t left, int count, int32_t y, int32_t cx, int32_t cy, int32_t* out);

// |radius - tableDistance(p, c)|: the distance from p to the circle of the
// given Fp8 radius about c.
int32_t ringDistance(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t radius);
