// Windows' own splitter takes the command line apart into the arguments
// written, whatever they hold (spaces, quotes, backslashes, names beyond
// ASCII).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "frontends/desktop/windows_command_line.h"
#include "platform/wide_path.h"

namespace {

TEST(WindowsCommandLine, WindowsSplitsItIntoTheArgumentsWritten) {
  const std::vector<std::string> arguments = {
      "C:\\Program Files\\quibbo\\quibbo.exe", "--make-song", "C:\\My Music\\", "", "say \"hi\"", "a\\\\\"b",
      "tab\there", "back\\slash\\\\", "D:\\Müsik\\ünïcode ♪.ogg", "\"", "\\\""};
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(widePath(windowsCommandLine(arguments).c_str()).c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.push_back(utf8FromWide(split[i]));
  LocalFree(split);
  EXPECT_EQ(back, arguments);
}

}  // namespace
