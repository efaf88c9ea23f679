// The arm engine charged against the chip's 200 MHz, over a whole round: the
// sound must be the same as when the co-processor always runs until it has
// nothing to do, which shows that the real chip keeps up. The first seconds
// of a round alone are checked in coproc_e2e_test.
#include <gtest/gtest.h>

#include "tests/e2e/coproc_capture.h"

namespace {

TEST(CoprocBudget, TheChipKeepsUpThroughARound) { EXPECT_EQ(budgetedSoundDifference(7700), ""); }

}  // namespace
