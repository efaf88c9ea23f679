// The hand-written hash line against printf's "%u %llu %08x\n", at the
// widths where a digit loop goes wrong: zero, one digit to the next, the
// largest frame count and time, checks with leading zeros and every hex digit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/session/flip_report.h"

namespace {

TEST(HashLine, ReadsAsPrintfWritesIt) {
  struct Case {
    uint32_t flips;
    uint64_t microseconds;
    uint32_t crc;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 9, 0x0000000F},
      {10, 10, 0x00ABCDEF},
      {7699, 256633333, 0x12345678},
      {99999, 999999999, 0x9ABCDEF0},
      {UINT32_MAX, UINT64_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%u %llu %08x\n", c.flips, static_cast<unsigned long long>(c.microseconds),
                  c.crc);
    char line[kHashLineMax];
    const size_t length = formatHashLine(line, c.flips, c.microseconds, c.crc);
    EXPECT_EQ(std::string(line, length), expected) << c.flips << " " << c.microseconds;
  }
}

}  // namespace
