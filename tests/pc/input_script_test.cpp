#include <gtest/gtest.h>

#include "pc/input_script.h"
#include "platform/input.h"

namespace {

TEST(InputScript, HoldsEachLinesControlsUntilTheNext) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("# a comment line\n"
                           "10 START   # press start\n"
                           "\n"
                           "12 -\n"
                           "20 U UL A\n"
                           "20 DR X VOLUP VOLDOWN\n",
                           error))
      << error;
  struct Case {
    uint32_t frame;
    uint8_t contacts;
    uint32_t buttons;
  };
  const Case cases[] = {
      {0, 0, 0},
      {9, 0, 0},
      {10, 0, kButtonStart},
      {11, 0, kButtonStart},
      {12, 0, 0},
      {20, kContactDownRight, kButtonX | kButtonVolumeUp | kButtonVolumeDown},  // the later line wins
      {1000000, kContactDownRight, kButtonX | kButtonVolumeUp | kButtonVolumeDown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script.at(c.frame).contacts, c.contacts) << c.frame;
    EXPECT_EQ(script.at(c.frame).buttons, c.buttons) << c.frame;
  }
}

TEST(InputScript, RejectsMalformedLinesWithTheirNumber) {
  const std::pair<const char*, const char*> bad[] = {
      {"x START\n", "line 1: bad frame number 'x'"},
      {"0 -\n5 JUMP\n", "line 2: unknown control 'JUMP'"},
      {"5\n", "line 1: no controls (use '-' for none)"},
      {"9 A\n3 -\n", "line 2: frames must not go backwards"},
      {"-1 A\n", "line 1: bad frame number '-1'"},
      {"99999999999 A\n", "line 1: bad frame number '99999999999'"},
  };
  for (const auto& [text, message] : bad) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.parse(text, error)) << text;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
