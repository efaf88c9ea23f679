// A Windows command line: each argument quoted only where it must be, and
// backslashes doubled only before a quote, so CommandLineToArgvW gives the
// arguments back as they were.
#include "frontends/desktop/windows_command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsCommandLine, ArgumentsAreQuotedWhereTheyMustBe) {
  const struct {
    std::string argument;
    std::string written;
  } cases[] = {
      {"--make-song", "--make-song"},
      {"C:\\Music\\track.ogg", "C:\\Music\\track.ogg"},  // backslashes alone stay as they are
      {"C:\\My Music\\a track.ogg", "\"C:\\My Music\\a track.ogg\""},
      {"", "\"\""},                                       // an empty argument is still one
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                // two backslashes and a quote: five and a quote
      {"C:\\My Music\\", "\"C:\\My Music\\\\\""},         // a closing backslash doubled before the quote
      {"D:\\Müsik\\ünïcode ♪.ogg", "\"D:\\Müsik\\ünïcode ♪.ogg\""},  // UTF-8 bytes pass untouched
  };
  for (const auto& c : cases) EXPECT_EQ(windowsCommandLine({c.argument}), c.written) << c.argument;
  EXPECT_EQ(windowsCommandLine({"C:\\Program Files\\quibbo\\quibbo.exe", "--make-song", "a b.ogg", "--out", "x"}),
            "\"C:\\Program Files\\quibbo\\quibbo.exe\" --make-song \"a b.ogg\" --out x");
}

}  // namespace
