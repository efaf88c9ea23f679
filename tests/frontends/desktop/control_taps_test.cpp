// The window's controls as the game's reads see them: a tap quicker than a
// frame reaches one read, a held control is seen at once and its release is
// never lost.
#include <gtest/gtest.h>

#include <string>

#include "frontends/desktop/control_taps.h"
#include "platform/input.h"

namespace {

// What happens between two of the game's reads: P press, R release (both of
// START), or a read ("|"), which gives START's state as the game sees it.
std::string readsFor(const std::string& events) {
  ControlTaps taps;
  bool held = false;
  std::string seen;
  for (char event : events) {
    if (event == 'P') {
      held = true;
      taps.pressed({0, kButtonStart});
    } else if (event == 'R') {
      held = false;
    } else {
      seen += (taps.take().buttons & kButtonStart) ? '1' : '0';
      continue;
    }
    taps.setHeld({0, held ? kButtonStart : 0u});  // the window's batch ends
  }
  return seen;
}

TEST(ControlTaps, EveryPressReachesAReadAndEveryReleaseTheNext) {
  struct Case {
    const char* what;
    const char* events;
    const char* seen;
  };
  const Case cases[] = {
      {"a tap between two reads", "|PR||", "010"},
      {"two taps between two reads: one press", "|PRPR||", "010"},
      {"held: seen at the first read, no later", "|P|||R||", "011100"},
      {"held across one read only", "|P|R|", "010"},
      {"a tap, a read, another tap", "PR|PR||", "110"},
      {"released and pressed again between reads", "P|RP||R|", "1110"},
      {"nothing", "|||", "000"},
  };
  for (const auto& c : cases) EXPECT_EQ(readsFor(c.events), c.seen) << c.what;
}

TEST(ControlTaps, LookingDoesNotSpendAPressAndContactsAreLatchedToo) {
  ControlTaps taps;
  taps.pressed({kContactLeft, kButtonA});
  taps.setHeld({});
  for (int look = 0; look < 3; ++look) {
    EXPECT_EQ(taps.peek().contacts, kContactLeft);
    EXPECT_EQ(taps.peek().buttons, kButtonA);
  }
  ConsoleControls read = taps.take();
  EXPECT_EQ(read.contacts, kContactLeft);
  EXPECT_EQ(read.buttons, kButtonA);
  EXPECT_EQ(taps.peek().buttons, 0u);
  EXPECT_EQ(taps.take().contacts, 0);
}

}  // namespace
