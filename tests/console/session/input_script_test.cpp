/*
 * Checks which controls an input script holds at a given frame and how it refuses bad text.
 * Scripts reach InputScript as strings through parse or as files through load, and either must
 * succeed before at() is asked for a frame's contacts and buttons. On failure the whole error
 * message is compared, so its wording, line number and quoting are part of what is pinned here.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "console/session/input_script.h"
#include "platform/input.h"

namespace {

TEST(InputScript, HoldsEachLinesControlsUntilTheNext) {
  InputScript script;
  std::string error;
  // Two lines may name the same frame, here 20. The later one replaces the earlier as a whole, so
  // U, UL and A leave nothing behind.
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
  // A frame takes the last line at or before it: 11 lies between 10 and 12 and still holds START,
  // while 0 and 9 come before the first line and hold nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(script.at(c.frame).contacts, c.contacts) << c.frame;
    EXPECT_EQ(script.at(c.frame).buttons, c.buttons) << c.frame;
  }
}

TEST(InputScript, RejectsMalformedLinesWithTheirNumber) {
  // The texts are std::string because one of them contains a zero byte. Its length of 7 is given
  // by hand, as a plain literal would end at that byte.
  const std::pair<std::string, const char*> bad[] = {
      {"x START\n", "line 1: bad frame number 'x'"},
      {"0 -\n5 JUMP\n", "line 2: unknown control 'JUMP'"},
      {"5\n", "line 1: no controls (use '-' for none)"},
      {"9 A\n3 -\n", "line 2: frames must not go backwards"},
      {"-1 A\n", "line 1: bad frame number '-1'"},
      {"99999999999 A\n", "line 1: bad frame number '99999999999'"},
      // strtoul would take these as frames 1, 5 and 0.
      {"-18446744073709551615 A\n", "line 1: bad frame number '-18446744073709551615'"},
      {"+5 A\n", "line 1: bad frame number '+5'"},
      {"0x10 A\n", "line 1: bad frame number '0x10'"},
      {"4294967296 A\n", "line 1: bad frame number '4294967296'"},
      // Binary data and runaway lines are named, and only a short printable
      // excerpt of the offending text is quoted.
      {"0 -\n1 A\x01\n", "line 2: byte 0x01: binary data, not a text script"},
      {std::string("0 -\n\n\0\n", 7), "line 3: byte 0x00: binary data, not a text script"},
      {"5 START\xC3\xA9\x7F\n", "line 1: byte 0x7F: binary data, not a text script"},
      {"5 START\xC3\xA9\n", "line 1: unknown control 'START\\xC3\\xA9'"},
      {"5 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "line 1: unknown control 'ABCDEFGHIJKLMNOPQRSTUVWX...'"},
      {"0 -\n" + std::string(1001, '7') + "\n", "line 2: longer than 1000 characters: '777777777777777777777777...'"},
  };
  for (const auto& [text, message] : bad) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.parse(text, error)) << text;
    EXPECT_EQ(error, message);
  }
}

TEST(InputScript, LoadsFilesAsAStreamAndRefusesWhatIsNoScript) {
  char dir[] = "/tmp/quibbo-script-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/long.txt";
  {
    // Longer than any one read, with lines split across reads.
    std::ofstream out(path);
    // Even frames hold U and A, odd ones release them, which makes about 269,000 bytes in all.
    for (int frame = 0; frame < 20000; ++frame) out << frame << (frame % 2 ? " -" : "   U A  # held") << "\n";
  }
  struct Case {
    std::string path;
    bool ok;
    std::string error;
  };
  // /dev/zero has no end, so load has to check bytes as they arrive; reading the whole file first
  // would never return.
  const Case cases[] = {
      {path, true, ""},
      {dir, false, std::string(dir) + " is a directory, not an input script"},
      {"/dev/zero", false, "/dev/zero: line 1: byte 0x00: binary data, not a text script"},
      {std::string(dir) + "/missing.txt", false,
       "cannot read " + std::string(dir) + "/missing.txt: No such file or directory"},
  };
  for (const auto& c : cases) {
    InputScript script;
    std::string error;
    EXPECT_EQ(script.load(c.path, error), c.ok) << c.path;
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      // These frames sit on the last two lines, so they come out right only if the file was read
      // to its end.
      EXPECT_EQ(script.at(19998).contacts, kContactUp);
      EXPECT_EQ(script.at(19998).buttons, kButtonA);
      EXPECT_EQ(script.at(19999).buttons, 0u);
    }
  }
  // rmdir removes only an empty directory, so the script has to go first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
