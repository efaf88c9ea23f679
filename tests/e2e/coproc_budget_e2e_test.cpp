// The arm engine charged against the chip's 200 MHz, over a whole round: the
// sound must be the same as when the co-processor always runs until it has
// nothing to do, which shows that the real chip keeps up.
#include <gtest/gtest.h>

#include "tests/e2e/coproc_capture.h"

namespace {

TEST(CoprocBudget, TheChipKeepsUpThroughARound) {
  std::string dir = makeTempDir();
  LauncherRun native = playFromTitle("native", 7700, dir + "/native.wav", false);
  LauncherRun budgeted = playFromTitle("arm", 7700, dir + "/budgeted.wav", false, true);
  ASSERT_EQ(native.exitStatus, 0) << native.errors;
  ASSERT_EQ(budgeted.exitStatus, 0) << budgeted.errors;
  std::vector<int16_t> expected = wavSamples(dir + "/native.wav");
  std::vector<int16_t> sound = wavSamples(dir + "/budgeted.wav");
  ASSERT_EQ(sound.size(), expected.size());
  for (size_t i = 0; i < sound.size(); ++i)
    ASSERT_EQ(sound[i], expected[i]) << "first difference at " << i / 88200.0 << " s";
}

}  // namespace
