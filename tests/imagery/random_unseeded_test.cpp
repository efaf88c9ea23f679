// Its own program, so that nothing has seeded the generator before.
#include <gtest/gtest.h>

#include "imagery/random.h"

TEST(RandomUnseeded, DrawsAsIfSeededWith5489) {
  EXPECT_EQ(nextRandom(), 3499211612u);
  EXPECT_EQ(nextRandom(), 581869302u);
  EXPECT_EQ(nextRandom(), 3890346734u);
}
