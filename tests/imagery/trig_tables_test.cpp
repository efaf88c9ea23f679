#include "imagery/trig_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/float_math.h"

namespace {

// Every entry of both tables is the single-precision formula's own, at every
// angle: the fast sum of angles must never decide an entry the formula would
// round the other way.
TEST(TrigTables, EveryEntryIsTheSinglePrecisionFormula) {
  std::vector<int16_t> sine(65536, 0x7777), cosine(65536, 0x7777);
  tabulateSineAndCosine(sine.data(), cosine.data());
  struct Table {
    const char* name;
    const std::vector<int16_t>& entries;
    float (*f)(float);
  };
  const Table tables[] = {{"sine", sine, sinFloat}, {"cosine", cosine, cosFloat}};
  for (const Table& t : tables) {
    int wrong = 0;
    for (int32_t angle = -32768; angle <= 32767; ++angle) {
      const float radians = static_cast<float>(angle) * (1.0f / 4096.0f);
      const auto expected = static_cast<int16_t>(static_cast<int32_t>(t.f(radians) * 4096.0f + 0.5f));
      if (t.entries[angle & 0xffff] != expected && ++wrong <= 5)
        ADD_FAILURE() << t.name << " at angle " << angle << ": " << t.entries[angle & 0xffff] << ", want " << expected;
    }
    EXPECT_EQ(wrong, 0) << t.name;
  }
  // Landmarks: the extremes and the zeros of both.
  EXPECT_EQ(sine[6434], 4096);
  EXPECT_EQ(sine[(-6434) & 0xffff], -4095);
  EXPECT_EQ(cosine[0], 4096);
  EXPECT_EQ(cosine[12868], -4095);
}

}  // namespace
