#pragma once
// Value noise on a wrapping random lattice, and the trig tables.
//
// Coordinates are Fp12 lattice cells (x >> 12 the column, x & 0xfff the
// fraction); the lattice is 1024 columns by 256 rows and wraps both ways.
// Noise values are Fp12 in -4096..4095; angles are in 1/4096 radian.
#include <cstdint>

constexpr int kLatticeColumns = 1024;
constexpr int kLatticeRows = 256;
constexpr int32_t kPiFp12 = 12868;     // pi
constexpr int32_t kTwoPiFp12 = 25736;  // 2 pi

// Fills the lattice from 262,144 words of the random generator, smooths a copy
// and tabulates sine and cosine. Exits with a message if there is no memory.
void initNoise();
void freeNoise();
// Fills the tables initNoise made again, as initNoise filled them: from the
// generator's state it started from (kept among the game's variables), the
// generator itself left as it is. For a host that put the game's variables
// back and needs the tables that go with them.
void refillNoise();

// Sine of angle/4096 radians in Fp12, for angles -32768..32767 (outside that
// range the table wraps and the value is meaningless).
int32_t sineAt(int32_t angle);
// Cosine-interpolated lattice value, -4096..4095.
int32_t noiseAt(int32_t x, int32_t y);
// The same on the smoothed lattice.
int32_t smoothNoiseAt(int32_t x, int32_t y);
// Five octaves of noiseAt, each at twice the frequency and half the weight
// of the one before: about -7936..7936.
int32_t fractalNoise(int32_t x, int32_t y);
// Four octaves of |smoothNoiseAt| weighted the same way: 0 to about 7680.
int32_t absOctaveSum(int32_t x, int32_t y);

// The raw lattice value at (row, column), both taken modulo the lattice size.
int32_t latticeValue(int32_t row, int32_t column);
// One smoothing pass over a 256 x 1024 row-major lattice (wrapping): each
// cell becomes corners / 16 + centre / 4 + edges / 8, divisions truncating.
void smoothLatticeInto(const int16_t* raw, int16_t* smooth);
