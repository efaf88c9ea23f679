#include "imagery/noise.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/machine/console.h"
#include "imagery/random.h"
#include "platform/float_math.h"

namespace {

void seedWith(uint32_t first) {
  const uint32_t key[4] = {first, 0x234, 0x345, 0x456};
  seedRandomByKey(key, 4);
}

class Noise : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    seedWith(0x1234);
    initNoise();
  }
  static void TearDownTestSuite() { freeNoise(); }
};

TEST_F(Noise, SineTableEntries) {
  struct Case {
    int32_t angle, sine;
  };
  const Case cases[] = {{0, 0}, {6434, 4096}, {12868, 0}, {3217, 2896}, {-6434, -4095}, {25736, 0}, {1, 1}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(sineAt(c.angle), c.sine) << "angle " << c.angle;
  EXPECT_EQ(sineAt(-6434), sineAt(59102)) << "negative angles are stored by their 16-bit pattern";
}

// The table is built from half the angles; every entry must still be the
// formula's own, negative angles included.
TEST_F(Noise, SineTableIsTheFormulaAtEveryAngle) {
  int wrong = 0;
  for (int32_t angle = -32768; angle <= 32767; ++angle) {
    const float radians = static_cast<float>(angle) * (1.0f / 4096.0f);
    const int32_t expected = static_cast<int16_t>(static_cast<int32_t>(sinFloat(radians) * 4096.0f + 0.5f));
    if (sineAt(angle) != expected && ++wrong <= 5) ADD_FAILURE() << "angle " << angle;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Noise, IntegerCoordinatesReadTheLatticeExactly) {
  const int32_t cells[][2] = {{0, 0}, {5, 17}, {255, 1023}, {128, 512}, {1, 1022}};
  for (const auto& cell : cells) {
    int32_t row = cell[0], column = cell[1];
    EXPECT_EQ(noiseAt(column * 4096, row * 4096), latticeValue(row, column)) << row << "," << column;
  }
}

TEST_F(Noise, LatticeWrapsBothWays) {
  struct Case {
    int32_t x, y, sameX, sameY;
    const char* why;
  };
  const Case cases[] = {
      {1024 * 4096, 0, 0, 0, "column 1024 is column 0"},
      {0, 256 * 4096, 0, 0, "row 256 is row 0"},
      {-4096, -4096, 1023 * 4096, 255 * 4096, "negative cells are the last ones"},
      {-1, 3 * 4096, 1023 * 4096 + 4095, 3 * 4096, "x = -1 is column 1023, fraction 4095"},
      {5000 + 1024 * 4096 * 3, 7000 - 256 * 4096 * 5, 5000, 7000, "whole laps vanish"},
  };
  for (const Case& c : cases) EXPECT_EQ(noiseAt(c.x, c.y), noiseAt(c.sameX, c.sameY)) << c.why;
  // x = -1 blends column 1023 (weight 1/4096) into column 0 (weight 4095/4096).
  EXPECT_EQ(noiseAt(-1, 0), (1 * latticeValue(0, 1023) + 4095 * latticeValue(0, 0)) >> 12);
}

TEST_F(Noise, CosineWeightsAlongX) {
  struct Case {
    int32_t fraction, weight;
  };
  const Case cases[] = {{0, 0}, {1024, 600}, {2048, 2048}, {3072, 3495}, {4095, 4095}};
  for (int32_t column : {0, 300, 1023}) {
    int32_t a = latticeValue(9, column), b = latticeValue(9, column + 1);
    for (const Case& c : cases) {
      EXPECT_EQ(noiseAt(column * 4096 + c.fraction, 9 * 4096), ((4096 - c.weight) * a + c.weight * b) >> 12)
          << "column " << column << " fraction " << c.fraction;
    }
  }
  // The midpoint is the mean rounded towards minus infinity.
  int32_t a = latticeValue(4, 4), b = latticeValue(4, 5);
  EXPECT_EQ(noiseAt(4 * 4096 + 2048, 4 * 4096), (a + b) >> 1);
  // Along y the same weights apply between rows.
  int32_t low = latticeValue(20, 7), high = latticeValue(21, 7);
  EXPECT_EQ(noiseAt(7 * 4096, 20 * 4096 + 1024), ((4096 - 600) * low + 600 * high) >> 12);
}

TEST_F(Noise, OctaveSumsStayInRangeAndWrapTheirCoordinates) {
  // Each sum is its octaves, each divided (truncating towards zero, negative
  // values included) by its weight; at the top of the 32-bit range the
  // octaves shift left and wrap, which the power-of-two lattice makes seamless.
  auto wrapped = [](int32_t v, int s) { return static_cast<int32_t>(static_cast<uint32_t>(v) << s); };
  int mismatches = 0;
  auto checkSumsOfOctaves = [&](int32_t x, int32_t y) {
    int32_t expected = noiseAt(x, y);
    for (int s = 1; s <= 4; ++s) expected += noiseAt(wrapped(x, s), wrapped(y, s)) / (1 << s);
    int32_t expectedAbs = std::abs(smoothNoiseAt(x, y));
    for (int s = 1; s <= 3; ++s) expectedAbs += std::abs(smoothNoiseAt(wrapped(x, s), wrapped(y, s)) / (1 << s));
    if ((fractalNoise(x, y) != expected || absOctaveSum(x, y) != expectedAbs) && ++mismatches <= 5)
      ADD_FAILURE() << "octave sums at " << x << "," << y;
  };
  int32_t lowest = 0, highest = 0;
  for (int32_t y = 0; y < 256 * 4096; y += 4096 * 3 + 777) {
    for (int32_t x = -8 * 4096; x < 1100 * 4096; x += 4096 * 5 + 1234) {
      int32_t n = noiseAt(x, y);
      ASSERT_TRUE(n >= -4096 && n <= 4095) << n;
      int32_t f = fractalNoise(x, y);
      ASSERT_TRUE(f >= -7936 && f <= 7936) << f;
      int32_t m = absOctaveSum(x, y);
      ASSERT_TRUE(m >= 0 && m <= 7680) << m;
      lowest = std::min(lowest, f);
      highest = std::max(highest, f);
      checkSumsOfOctaves(x, y);
    }
  }
  EXPECT_LT(lowest, -2000);
  EXPECT_GT(highest, 2000);
  checkSumsOfOctaves(0x7ffff000, 0x12345);
  checkSumsOfOctaves(INT32_MIN + 77, -1);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Noise, SmoothNoiseReadsTheSmoothedLattice) {
  std::vector<int16_t> raw(kLatticeRows * kLatticeColumns), smooth(raw.size());
  for (int r = 0; r < kLatticeRows; ++r) {
    for (int c = 0; c < kLatticeColumns; ++c) raw[r * kLatticeColumns + c] = static_cast<int16_t>(latticeValue(r, c));
  }
  smoothLatticeInto(raw.data(), smooth.data());
  for (int32_t cell : {0, 1, 1023, 5000, 262143}) {
    int32_t r = cell / kLatticeColumns, c = cell % kLatticeColumns;
    EXPECT_EQ(smoothNoiseAt(c * 4096, r * 4096), smooth[cell]) << "cell " << cell;
  }
}

TEST(NoiseSmoothing, SingleCellAmongZeros) {
  // A 4095 among zeros: 1023 in place, 511 beside it, 255 on the diagonals;
  // at a corner of the lattice its neighbours wrap to the far edges.
  struct Case {
    int row, column;
  };
  for (const Case& centre : {Case{100, 500}, Case{0, 0}, Case{255, 1023}}) {
    std::vector<int16_t> raw(kLatticeRows * kLatticeColumns, 0), smooth(raw.size(), 99);
    raw[centre.row * kLatticeColumns + centre.column] = 4095;
    smoothLatticeInto(raw.data(), smooth.data());
    int nonZero = 0;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        int r = (centre.row + dr + kLatticeRows) % kLatticeRows;
        int c = (centre.column + dc + kLatticeColumns) % kLatticeColumns;
        int expected = (dr == 0 && dc == 0) ? 1023 : (dr == 0 || dc == 0) ? 511 : 255;
        EXPECT_EQ(smooth[r * kLatticeColumns + c], expected) << "offset " << dr << "," << dc;
      }
    }
    for (int16_t v : smooth) nonZero += v != 0;
    EXPECT_EQ(nonZero, 9);
  }
  // Negative values truncate towards zero in each of the three divisions.
  std::vector<int16_t> raw(kLatticeRows * kLatticeColumns, 0), smooth(raw.size());
  raw[0] = -4095;
  smoothLatticeInto(raw.data(), smooth.data());
  EXPECT_EQ(smooth[0], -1023);
  EXPECT_EQ(smooth[1], -511);
  EXPECT_EQ(smooth[kLatticeColumns + 1], -255);
}

TEST(NoiseLattice, FilledFromTheGeneratorInIndexOrder) {
  seedWith(0x77);
  std::vector<uint32_t> words;
  for (int i = 0; i < 3; ++i) words.push_back(nextRandom());
  seedWith(0x77);
  for (int i = 0; i < 262144; ++i) nextRandom();
  uint32_t after = nextRandom();
  seedWith(0x77);
  initNoise();
  for (int i = 0; i < 3; ++i) {
    int16_t low = static_cast<int16_t>(words[i] & 0xffff);
    EXPECT_EQ(latticeValue(0, i), low / 8) << "cell " << i;
  }
  EXPECT_EQ(nextRandom(), after) << "the lattice takes exactly 262,144 words";
  freeNoise();
}

// The tables filled again, after the game drew on and the host's memory for
// them was overwritten (a state put back in another process), are the ones
// initNoise made, and the generator goes on where it was.
TEST(NoiseLattice, RefilledFromTheGeneratorItStartedFrom) {
  seedWith(0x77);
  nextRandom();
  initNoise();
  auto sample = [] {
    std::vector<int32_t> values;
    for (int32_t cell = 0; cell < kLatticeRows * kLatticeColumns; cell += 97)
      values.push_back(latticeValue(cell / kLatticeColumns, cell));
    for (int32_t x = 0; x < (64 << 12); x += 4099) values.push_back(smoothNoiseAt(x, x / 3));
    for (int32_t angle = -32768; angle < 32768; angle += 61) values.push_back(sineAt(angle));
    values.push_back(noiseAt(0x12345, 0x6789));  // through the cosine weights
    return values;
  };
  const std::vector<int32_t> made = sample();
  for (int i = 0; i < 1000; ++i) nextRandom();
  const RandomState drawing = randomState();
  const uint32_t next = nextRandom();
  setRandomState(drawing);
  for (size_t i = 0; i < consoleHeapBlockCount(); ++i) {
    const ConsoleHeapBlock block = consoleHeapBlock(i);
    std::memset(block.data, 0x5a, block.size);
  }
  ASSERT_NE(sample(), made);
  refillNoise();
  EXPECT_EQ(sample(), made);
  EXPECT_EQ(nextRandom(), next);
  freeNoise();
}

#if defined(__SANITIZE_ADDRESS__)
#define QUIBBO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIBBO_UNDER_ASAN 1
#endif
#endif

#ifndef QUIBBO_UNDER_ASAN
// With the address space capped just above what is in use, the tables cannot
// be had: the game says so on one line and exits.
void initNoiseWithoutMemory() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  rlimit limit = {};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + 256 * 1024;
  setrlimit(RLIMIT_AS, &limit);
  initNoise();
  std::exit(0);
}

TEST(NoiseDeathTest, NoMemoryForTheTablesIsReportedAndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(initNoiseWithoutMemory(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "^quibbo: not enough memory for the noise tables\n$");
}
#endif

}  // namespace
