// The hand-over of frames from the game's thread to the window's.
#include <gtest/gtest.h>

#include <vector>

#include "console/session/frame_mailbox.h"

namespace {

constexpr uint32_t kPixels = 16;

std::vector<uint16_t> frameOf(uint16_t value) { return std::vector<uint16_t>(kPixels, value); }

TEST(FrameMailbox, TheNewestFrameWinsAndEachIsTakenOnce) {
  FrameMailbox box(kPixels);
  EXPECT_EQ(box.takeNewest(), nullptr) << "nothing posted yet";
  // Nothing takes a frame between these posts, so the second replaces the first and the third the
  // second: 3 posted, 1 taken, 2 replaced.
  for (uint16_t v : {1, 2, 3}) box.post(frameOf(v).data());
  const uint16_t* shown = box.takeNewest();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(shown, shown + kPixels), frameOf(3));
  EXPECT_EQ(box.takeNewest(), nullptr) << "taken once";
  FrameMailboxStats s = box.stats();
  EXPECT_EQ(s.posted, 3u);
  EXPECT_EQ(s.taken, 1u);
  EXPECT_EQ(s.replaced, 2u);
}

TEST(FrameMailbox, TheShownFrameStaysWholeWhileTheGamePostsMore) {
  FrameMailbox box(kPixels);
  box.post(frameOf(7).data());
  const uint16_t* shown = box.takeNewest();
  ASSERT_NE(shown, nullptr);
  // The pixels behind `shown` must hold still until the next takeNewest, however many posts come
  // first. Each frameOf temporary dies when its post returns, so frame 11 can only be read back
  // below if the mailbox keeps pixels of its own.
  for (uint16_t v : {8, 9, 10, 11}) box.post(frameOf(v).data());
  EXPECT_EQ(std::vector<uint16_t>(shown, shown + kPixels), frameOf(7));
  const uint16_t* next = box.takeNewest();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(next, next + kPixels), frameOf(11));
}

}  // namespace
