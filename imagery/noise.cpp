#include "imagery/noise.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/host_made.h"
#include "platform/os.h"

#include "imagery/random.h"
#include "imagery/trig_tables.h"
#include "platform/fixed_point.h"

namespace {

constexpr int kLatticeCells = kLatticeRows * kLatticeColumns;
constexpr int kTrigEntries = 65536;  // one per 16-bit angle pattern
constexpr int kColumnMask = kLatticeColumns - 1;
constexpr int kRowMask = kLatticeRows - 1;
constexpr int32_t kOneFp12 = fp12(1);

// The only heap memory of the game: 2 x 512 KB of lattice, 2 x 128 KB of trig.
QUIBBO_HOST_MADE int16_t* rawLattice = nullptr;     // Fp12 -4096..4095, row-major, rows are y
QUIBBO_HOST_MADE int16_t* smoothLattice = nullptr;  // the same after one smoothing pass
QUIBBO_HOST_MADE int16_t* cosineTable = nullptr;    // Fp12 cosine of angle a at index a & 0xffff
QUIBBO_HOST_MADE int16_t* sineTable = nullptr;      // Fp12 sine, same layout

// The generator as initNoise found it: the raw lattice is the next 262,144
// words from there.
RandomState latticeSource;

int16_t* allocateTable(int entries) {
  auto* table = static_cast<int16_t*>(os::allocate(static_cast<size_t>(entries) * sizeof(int16_t)));
  if (!table) {
    std::fputs("quibbo: not enough memory for the noise tables\n", stderr);
    std::exit(EXIT_FAILURE);
  }
  return table;
}

// (1 - cos(pi f)) / 2 in Fp12 for an Fp12 fraction 0..4095: 0, 600 at 1024, 2048
// at 2048, 4095 at 4095.
int32_t cosineWeight(int32_t fraction) {
  return (kOneFp12 - cosineTable[(kPiFp12 * fraction) >> 12]) >> 1;
}

// cosineWeight of every Fp12 fraction, built with the trig tables: 8 KB that
// stay in the cache, where each weight would otherwise cost a multiply and a
// read from the 128 KB cosine table.
int16_t cosineWeights[kOneFp12];

// (1 - w) a + w b, taken as a + w (b - a): the same integers with one
// multiply instead of two.
int32_t blendFp12(int32_t a, int32_t b, int32_t w) { return (a * kOneFp12 + w * (b - a)) >> 12; }

// Inlined into the octave sums below: each of their five calls then keeps the
// table addresses in registers instead of reloading them.
[[gnu::always_inline]] inline int32_t interpolate(const int16_t* lattice, int32_t x, int32_t y) {
  int32_t column0 = (x >> 12) & kColumnMask;
  int32_t column1 = (column0 + 1) & kColumnMask;
  const int16_t* row0 = lattice + ((y >> 12) & kRowMask) * kLatticeColumns;
  const int16_t* row1 = lattice + (((y >> 12) + 1) & kRowMask) * kLatticeColumns;
  int32_t wx = cosineWeights[x & 0xfff];
  int32_t wy = cosineWeights[y & 0xfff];
  int32_t bottom = blendFp12(row0[column0], row0[column1], wx);
  int32_t top = blendFp12(row1[column0], row1[column1], wx);
  return blendFp12(bottom, top, wy);
}

// The coordinate of a higher octave: shifted left in 32 bits, wrapping.
int32_t octave(int32_t coordinate, int shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(coordinate) << shift);
}

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

void smoothLatticeInto(const int16_t* raw, int16_t* smooth) {
  for (int r = 0; r < kLatticeRows; ++r) {
    const int16_t* above = raw + ((r - 1) & kRowMask) * kLatticeColumns;
    const int16_t* row = raw + r * kLatticeColumns;
    const int16_t* below = raw + ((r + 1) & kRowMask) * kLatticeColumns;
    for (int c = 0; c < kLatticeColumns; ++c) {
      int left = (c - 1) & kColumnMask;
      int right = (c + 1) & kColumnMask;
      int32_t corners = above[left] + above[right] + below[left] + below[right];
      int32_t edges = row[left] + row[right] + above[c] + below[c];
      smooth[r * kLatticeColumns + c] = static_cast<int16_t>(corners / 16 + row[c] / 4 + edges / 8);
    }
  }
}

namespace {

void fillTables() {
  // The low 16 bits of each word as a signed value, divided by 8 (truncating).
  for (int i = 0; i < kLatticeCells; ++i) {
    rawLattice[i] = static_cast<int16_t>(static_cast<int16_t>(nextRandom() & 0xffffu) / 8);
  }
  smoothLatticeInto(rawLattice, smoothLattice);
  tabulateSineAndCosine(sineTable, cosineTable);
  for (int32_t fraction = 0; fraction < kOneFp12; ++fraction)
    cosineWeights[fraction] = static_cast<int16_t>(cosineWeight(fraction));
}

}  // namespace

void initNoise() {
  if (!rawLattice) rawLattice = allocateTable(kLatticeCells);
  if (!smoothLattice) smoothLattice = allocateTable(kLatticeCells);
  if (!cosineTable) cosineTable = allocateTable(kTrigEntries);
  if (!sineTable) sineTable = allocateTable(kTrigEntries);
  latticeSource = randomState();
  fillTables();
}

void refillNoise() {
  if (!rawLattice || !smoothLattice || !cosineTable || !sineTable) return;
  const RandomState drawing = randomState();
  setRandomState(latticeSource);
  fillTables();
  setRandomState(drawing);
}

void freeNoise() {
  os::release(rawLattice);
  os::release(smoothLattice);
  os::release(cosineTable);
  os::release(sineTable);
  rawLattice = smoothLattice = cosineTable = sineTable = nullptr;
}

int32_t sineAt(int32_t angle) { return sineTable[angle & 0xffff]; }

int32_t noiseAt(int32_t x, int32_t y) { return interpolate(rawLattice, x, y); }

int32_t smoothNoiseAt(int32_t x, int32_t y) { return interpolate(smoothLattice, x, y); }

// The octaves are written out: their divisors are then constants, which the
// compiler turns into shifts (a variable divisor costs a library division on
// the console, which has no divider). The divisions truncate towards zero.
int32_t fractalNoise(int32_t x, int32_t y) {
  const int16_t* lattice = rawLattice;
  return interpolate(lattice, x, y) + interpolate(lattice, octave(x, 1), octave(y, 1)) / 2 +
         interpolate(lattice, octave(x, 2), octave(y, 2)) / 4 + interpolate(lattice, octave(x, 3), octave(y, 3)) / 8 +
         interpolate(lattice, octave(x, 4), octave(y, 4)) / 16;
}

int32_t absOctaveSum(int32_t x, int32_t y) {
  const int16_t* lattice = smoothLattice;
  return magnitude(interpolate(lattice, x, y)) + magnitude(interpolate(lattice, octave(x, 1), octave(y, 1)) / 2) +
         magnitude(interpolate(lattice, octave(x, 2), octave(y, 2)) / 4) +
         magnitude(interpolate(lattice, octave(x, 3), octave(y, 3)) / 8);
}

int32_t latticeValue(int32_t row, int32_t column) {
  return rawLattice[(row & kRowMask) * kLatticeColumns + (column & kColumnMask)];
}
