#include <gtest/gtest.h>

#include "console/machine/console.h"
#include "platform/display.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    consolePowerOn(ConsoleConfig{});
    ASSERT_TRUE(openDisplay());
  }
};

TEST_F(InputTest, ButtonsAreMaskedAndNeverShowTheJoystick) {
  struct Case {
    uint8_t contacts;
    uint32_t pressed;
    ButtonFlags expected;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0xFF, 0, 0},  // every joystick contact: no button bit
      {0, kButtonStart, kButtonStart},
      {0x0F, kButtonA | kButtonX, kButtonA | kButtonX},
      {0, kButtonVolumeUp | kButtonVolumeDown, kButtonVolumeUp | kButtonVolumeDown},
      {0, 0x08000000, 0x08000000},       // port D bit 11
      {0xFF, 0xFFFFFFFF, kButtonMask},   // everything pressed
  };
  for (const auto& c : cases) {
    consoleSetInput(c.contacts, c.pressed);
    ButtonFlags flags = readButtons();
    EXPECT_EQ(flags, c.expected);
    EXPECT_EQ(flags & 0xFFu, 0u) << "no bit below 8";
  }
}

// An independent statement of the stick's rules: the first matching rule wins.
int expectedDirection(uint8_t b) {
  auto on = [&](int bit) { return (b >> bit) & 1; };
  enum { U, UL, L, DL, D, DR, R, UR };
  struct Rule {
    int main;
    int firstNeighbour, firstCode;
    int secondNeighbour, secondCode;
    int aloneCode;
  };
  const Rule rules[] = {{U, UL, 2, UR, 16, 1}, {L, UL, 4, DL, 6, 5}, {D, DL, 8, DR, 10, 9}, {R, UR, 14, DR, 12, 13}};
  for (const auto& r : rules) {
    if (!on(r.main)) continue;
    if (on(r.firstNeighbour)) return r.firstCode;
    if (on(r.secondNeighbour)) return r.secondCode;
    return r.aloneCode;
  }
  if (on(UL)) return 3;
  if (on(UR)) return 15;
  if (on(DL)) return 7;
  if (on(DR)) return 11;
  return 0;
}

TEST_F(InputTest, JoystickDirectionOverAllContactPatterns) {
  for (int pattern = 0; pattern < 256; ++pattern) {
    consoleSetInput(static_cast<uint8_t>(pattern), 0);
    EXPECT_EQ(readJoystickDirection(), expectedDirection(static_cast<uint8_t>(pattern))) << pattern;
  }
}

TEST_F(InputTest, JoystickDirectionForTheStickPositions) {
  const std::pair<uint8_t, int> table[] = {
      {0, 0},
      {kContactUp, 1},
      {kContactUp | kContactUpLeft, 2},
      {kContactUpLeft, 3},
      {kContactLeft | kContactUpLeft, 4},
      {kContactLeft, 5},
      {kContactLeft | kContactDownLeft, 6},
      {kContactDownLeft, 7},
      {kContactDown | kContactDownLeft, 8},
      {kContactDown, 9},
      {kContactDown | kContactDownRight, 10},
      {kContactDownRight, 11},
      {kContactRight | kContactDownRight, 12},
      {kContactRight, 13},
      {kContactRight | kContactUpRight, 14},
      {kContactUpRight, 15},
      {kContactUp | kContactUpRight, 16},
      {kContactUp | kContactLeft, 1},                     // up wins without up-left
      {kContactUp | kContactUpLeft | kContactUpRight, 2}, // up-left tested first
  };
  for (const auto& [contacts, code] : table) {
    consoleSetInput(contacts, 0);
    EXPECT_EQ(readJoystickDirection(), code) << int(contacts);
  }
}

TEST_F(InputTest, VsyncIsASixtyHertzSquareWave) {
  consoleSetInput(0, 0);
  int edges = 0;
  int last = readVsyncBit();
  for (int i = 0; i < 100000; ++i) {  // one second in 10 us polls
    spinWait(100);
    int now = readVsyncBit();
    EXPECT_TRUE(now == 0 || now == 1);
    edges += now != last;
    last = now;
  }
  EXPECT_EQ(edges, 120);
}

}  // namespace
