#include "frontends/desktop/windows_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "platform/wide_path.h"

namespace {

std::vector<std::string> arguments;
std::vector<char*> argumentPointers;

}  // namespace

void startWindowsProcess(int& argc, char**& argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    arguments.clear();
    for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    argumentPointers.clear();
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    argc = count;
    argv = argumentPointers.data();
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string currentDirectory() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return std::string();
  std::wstring wide(length, L'\0');
  GetCurrentDirectoryW(length, wide.data());
  return utf8FromWide(wide.c_str());
}

bool changeDirectory(const std::string& path) {
  if (SetCurrentDirectoryW(widePath(path.c_str()).c_str())) return true;
  setErrnoFromLastError();
  return false;
}

bool isAbsolutePath(const std::string& path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}
