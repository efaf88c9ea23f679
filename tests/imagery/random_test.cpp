#include "imagery/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint32_t kReferenceKey[4] = {0x123, 0x234, 0x345, 0x456};
const uint32_t kReferenceWords[1000] = {
#include "tests/imagery/mt19937_key_words.inc"
};

std::vector<uint32_t> draw(int count) {
  std::vector<uint32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(nextRandom());
  return words;
}

TEST(Random, KeySeedingGivesThePublishedSequence) {
  seedRandomByKey(kReferenceKey, 4);
  std::vector<uint32_t> words = draw(1000);
  EXPECT_EQ(words[0], 1067595299u);
  EXPECT_EQ(words[1], 955945823u);
  EXPECT_EQ(words[2], 477289528u);
  EXPECT_EQ(words[3], 4107218783u);
  EXPECT_EQ(words[4], 4228976476u);
  // 1,000 words cross the regeneration at 624.
  EXPECT_EQ(words, std::vector<uint32_t>(kReferenceWords, kReferenceWords + 1000));
}

TEST(Random, WordSeedingMatchesTheDefaultSeedVector) {
  seedRandom(5489);
  EXPECT_EQ(draw(3), (std::vector<uint32_t>{3499211612u, 581869302u, 3890346734u}));
}

TEST(Random, KeysLongerThanTheStateAreMixedInFully) {
  // Two keys that differ only in their last word, beyond the 624 state words.
  std::vector<uint32_t> key(700, 7);
  seedRandomByKey(key.data(), 700);
  std::vector<uint32_t> first = draw(5);
  key[699] = 8;
  seedRandomByKey(key.data(), 700);
  EXPECT_NE(draw(5), first);
}

TEST(Random, RandomBelowTakesOneWordAndOnlySixteenBitsOfN) {
  struct Case {
    uint32_t n;
    const char* why;
  };
  const Case cases[] = {
      {4, "a coin toss is the low two bits"},
      {256, "the low eight bits"},
      {61, "a preset group size"},
      {0x10004, "n counts modulo 65536: the same as 4"},
      {0xffff, "the largest n"},
  };
  for (const Case& c : cases) {
    seedRandomByKey(kReferenceKey, 4);
    uint32_t n16 = c.n & 0xffff;
    for (int i = 0; i < 8; ++i) {
      uint32_t value = randomBelow(c.n);
      EXPECT_EQ(value, kReferenceWords[i] % n16) << c.why << ", draw " << i;
      EXPECT_LT(value, n16) << c.why;
    }
  }
  seedRandomByKey(kReferenceKey, 4);
  EXPECT_EQ(randomBelow(256), kReferenceWords[0] & 0xff);
  EXPECT_EQ(randomBelow(4), kReferenceWords[1] & 3);
  // An n without low bits would divide by zero; it takes the low 16 bits.
  EXPECT_EQ(randomBelow(0x10000), kReferenceWords[2] & 0xffff);
  EXPECT_EQ(randomBelow(5), kReferenceWords[3] % 5) << "and still one word";
}

// A state taken mid-sequence gives the same words again, across the
// regeneration; one read back with an index out of range twists first.
TEST(Random, DrawsGoOnFromATakenState) {
  seedRandomByKey(kReferenceKey, 4);
  draw(600);
  const RandomState taken = randomState();
  draw(77);
  setRandomState(taken);
  EXPECT_EQ(draw(100), std::vector<uint32_t>(kReferenceWords + 600, kReferenceWords + 700));
  for (const int32_t index : {-5, 100000}) {
    RandomState wild = taken;
    wild.index = index;
    setRandomState(wild);
    const std::vector<uint32_t> words = draw(3);
    wild.index = 624;
    setRandomState(wild);
    EXPECT_EQ(words, draw(3)) << "index " << index;
  }
}

TEST(Random, TimerSeedingUsesTheLowSixteenBitsAndTheFixedKeyWords) {
  seedRandomFromTimer(0x0001abcd);
  std::vector<uint32_t> fromTimer = draw(10);
  const uint32_t key[4] = {0xabcd, 0x234, 0x345, 0x456};
  seedRandomByKey(key, 4);
  EXPECT_EQ(draw(10), fromTimer);
  seedRandomFromTimer(0xfffeabcd);
  EXPECT_EQ(draw(10), fromTimer) << "the high 16 bits must not matter";
  seedRandomFromTimer(0x0001abce);
  EXPECT_NE(draw(10), fromTimer);
}

}  // namespace
