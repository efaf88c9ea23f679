#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sprites/distance.h"

namespace {

constexpr int32_t px(double pixels) { return static_cast<int32_t>(pixels * 256); }

class Distance : public testing::Test {
 protected:
  static void SetUpTestSuite() { buildSqrtTable(); }
};

TEST_F(Distance, SqrtTableHoldsSixtyFourTimesTheRootInSinglePrecision) {
  const struct {
    int32_t n, entry;
  } cases[] = {
      {0, 0}, {1, 64}, {16, 256}, {4095, 4096},  // 4095.5 rounds up in single precision
      {65535, 16384},
  };
  for (const auto& c : cases) EXPECT_EQ(sqrtTableEntry(c.n), c.entry) << "entry " << c.n;

  // Every entry is the single-precision formula's (the table is built in
  // integers, for the console's lack of floating point).
  for (int32_t n = 0; n < 65536; ++n) {
    const float squarePixels = static_cast<float>(16 * n) * (1.0f / 256.0f);
    const float fp8 = std::sqrt(squarePixels) * 256.0f + 0.5f;
    ASSERT_EQ(sqrtTableEntry(n), static_cast<int32_t>(fp8)) << "entry " << n;
  }

  // Every entry stays within one of the exactly rounded value.
  for (int32_t n = 0; n < 65536; ++n) {
    int32_t exact = static_cast<int32_t>(std::floor(64.0 * std::sqrt(n) + 0.5));
    ASSERT_LE(std::abs(sqrtTableEntry(n) - exact), 1) << "entry " << n;
  }
}

TEST_F(Distance, IndexPastTheTableReadsTheLastEntry) {
  EXPECT_EQ(sqrtTableEntry(65536), 16384);
  EXPECT_EQ(sqrtTableEntry(-1), 16384);
  EXPECT_EQ(sqrtTableEntry(INT32_MAX), 16384);
}

TEST_F(Distance, TableDistance) {
  const struct {
    int32_t x1, y1, x2, y2, d;
  } cases[] = {
      {px(7), px(9), px(7), px(9), 0},
      {px(10), px(3), px(11), px(3), 256},
      {0, 0, px(3), px(4), 1280},
      {px(3), px(4), 0, 0, 1280},
      {0, 0, px(63), 0, px(63)},
      {0, 0, px(64), 0, 16384},             // first index past the table
      {0, 0, px(100), px(100), 16384},
      {0, 0, px(300), 0, 16384},            // the square no longer fits 32 bits
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 16384},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tableDistance(c.x1, c.y1, c.x2, c.y2), c.d)
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
}

TEST_F(Distance, ExactDistanceTakesWholePixels) {
  EXPECT_EQ(exactDistance(0, 0, 3, 4), 1280);
  EXPECT_EQ(exactDistance(5, 5, 5, 5), 0);        // 0.5 truncates to 0
  EXPECT_EQ(exactDistance(0, 0, 300, 400), 128000);  // no table limit
  EXPECT_EQ(exactDistance(0, 0, 1, 1), 362);      // 362.04 + 0.5
  EXPECT_EQ(exactDistance(INT32_MIN, 0, INT32_MAX, 0), INT32_MAX);  // no Fp8 answer: the largest
}

TEST_F(Distance, SegmentDistance) {
  const struct {
    const char* what;
    int32_t px, py, ax, ay, bx, by, d;
  } cases[] = {
      {"beyond end a", px(-3), px(4), 0, 0, px(10), 0, 1280},
      {"beyond end b", px(13), px(-4), 0, 0, px(10), 0, 1280},
      {"beyond end b, ends swapped", px(13), px(-4), px(10), 0, 0, 0, 1280},
      {"on the segment", px(5), 0, 0, 0, px(10), 0, 0},
      {"on an end", px(10), 0, 0, 0, px(10), 0, 0},
      {"beside the middle", px(5), px(3), 0, 0, px(10), 0, 768},
      {"beside an upright bar", px(13), px(20), px(10), px(40), px(10), 0, 768},
      {"off a slanted segment", px(0), px(10), 0, 0, px(10), px(10), 1810},  // 7.07 px
      {"ends coincide", px(5), px(6), px(2), px(2), px(2), px(2), 1280},
      {"long segment, close point", px(150), px(3), 0, 0, px(300), 0, 768},
      {"far from a long segment", px(150), px(100), 0, 0, px(300), 0, 16384},
      {"extreme coordinates", INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN, 16384},
  };
  for (const auto& c : cases)
    EXPECT_EQ(segmentDistance(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.d) << c.what;
}

// The foot of the perpendicular is (dot << 8) / len2 rounded down, for short
// segments (32-bit arithmetic) and long ones (64-bit): a reference with a
// plain division, over points swept in sub-pixel steps past slanted segments.
TEST_F(Distance, SegmentFootRoundsDownLikeADivision) {
  auto reference = [](int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const int64_t vx = px - ax, vy = py - ay, dx = bx - ax, dy = by - ay;
    const int64_t dot = (dy * vy >> 8) + (dx * vx >> 8);
    const int64_t len2 = (dy * dy >> 8) + (dx * dx >> 8);
    const int64_t t = (dot << 8) / len2;
    return sqrtTableEntry(static_cast<int32_t>(std::min<int64_t>(
        ((((vy - (t * dy >> 8)) * (vy - (t * dy >> 8))) >> 8) + (((vx - (t * dx >> 8)) * (vx - (t * dx >> 8))) >> 8)) >> 4,
        65535)));
  };
  const int32_t segments[][4] = {{0, 0, px(37.3), px(11.9)}, {px(5), px(40), px(21.7), px(-3.1)},
                                 {0, 0, px(260), px(190)}, {px(-100), px(50), px(400), px(-120)}};
  for (const auto& s : segments) {
    for (int32_t step = 1; step < 255; ++step) {
      const int32_t x = s[0] + static_cast<int32_t>((int64_t{s[2]} - s[0]) * step / 256) + 77;
      const int32_t y = s[1] + static_cast<int32_t>((int64_t{s[3]} - s[1]) * step / 256) - 131;
      ASSERT_EQ(segmentDistance(x, y, s[0], s[1], s[2], s[3]), reference(x, y, s[0], s[1], s[2], s[3]))
          << "segment " << s[2] << "," << s[3] << " step " << step;
    }
  }
}

TEST_F(Distance, RowOfSegmentDistancesIsEachPixelsOwn) {
  int32_t row[40];
  for (int32_t y : {-12, 3, 17}) {
    segmentDistancesAlongRow(-5, 40, y, px(2.5), px(-3.25), px(21.75), px(14.5), row);
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(row[i], segmentDistance((i - 5) * 256, y * 256, px(2.5), px(-3.25), px(21.75), px(14.5)))
          << "pixel " << i - 5 << "," << y;
  }
}

// Rows are stepped pixel by pixel in 32 bits while the row and the segment
// lie within 64 px of end a, and pixel by pixel in 64 bits beyond: both must
// give each pixel's own distance. Segments of every direction (a 256th of a
// turn apart), lengths from none to past the limit, ends at odd sub-pixel
// places, rows over the glow box and across the limit.
TEST_F(Distance, SteppedRowsMatchEveryPixelOnEitherSideOfTheLimit) {
  uint32_t seed = 12345;
  auto subPixel = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>(seed >> 24);
  };
  const int32_t halfLengths[] = {0, 1, 100, px(0.6), px(20), px(31.9), px(32.1), px(45)};
  int32_t row[200];
  for (int32_t halfLength : halfLengths) {
    for (int turn = 0; turn < 256; ++turn) {
      const double angle = turn * (2 * M_PI / 256);
      const int32_t cx = px(40) + subPixel(), cy = px(-30) + subPixel();
      const int32_t sx = static_cast<int32_t>(std::lround(std::sin(angle) * halfLength));
      const int32_t cy2 = static_cast<int32_t>(std::lround(std::cos(angle) * halfLength));
      const int32_t ax = cx + sx, ay = cy - cy2, bx = cx - sx, by = cy + cy2;
      const int32_t left = (std::min(ax, bx) >> 8) - 10 - turn % 40;
      const int count = static_cast<int>(std::abs(bx - ax) >> 8) + 21 + turn % 60;
      for (int32_t y = (std::min(ay, by) >> 8) - 12 - turn % 50; y <= (std::max(ay, by) >> 8) + 12 + turn % 50;
           y += 1 + turn % 3) {
        segmentDistancesAlongRow(left, count, y, ax, ay, bx, by, row);
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(row[i], segmentDistance((left + i) * 256, y * 256, ax, ay, bx, by))
              << "half length " << halfLength << " turn " << turn << " pixel " << left + i << "," << y;
      }
    }
  }
}

// The discs' rows: stepped in 32 bits within 64 px of the centre, pixel by
// pixel beyond; every pixel's tableDistance either way.
TEST_F(Distance, RowOfPointDistancesIsEachPixelsOwn) {
  const struct {
    int32_t cx, cy;
  } centres[] = {{px(8), px(8)}, {px(100.3), px(-20.7)}, {-1, 129}, {px(-70) + 17, px(300) + 255}};
  const struct {
    int32_t fromCentre;  // whole pixels left of the centre's
    int count;
  } rows[] = {{9, 19}, {63, 127}, {64, 129}, {80, 160}};
  int32_t row[200];
  for (const auto& c : centres) {
    for (int32_t y = (c.cy >> 8) - 70; y <= (c.cy >> 8) + 70; y += 3) {
      for (const auto& r : rows) {
        const int32_t left = (c.cx >> 8) - r.fromCentre;
        pointDistancesAlongRow(left, r.count, y, c.cx, c.cy, row);
        for (int i = 0; i < r.count; ++i)
          ASSERT_EQ(row[i], tableDistance((left + i) * 256, y * 256, c.cx, c.cy))
              << "centre " << c.cx << "," << c.cy << " pixel " << left + i << "," << y;
      }
    }
  }
}

TEST_F(Distance, RingDistanceIsTheGapToTheCircle) {
  EXPECT_EQ(ringDistance(px(3), px(4), 0, 0, 1280), 0);
  EXPECT_EQ(ringDistance(0, 0, 0, 0, 1280), 1280);     // at the centre
  EXPECT_EQ(ringDistance(px(10), 0, 0, 0, 1280), 1280);  // outside
  EXPECT_EQ(FarDistance, px(256));
}

}  // namespace
