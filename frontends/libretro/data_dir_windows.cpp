#include <windows.h>

#include <cerrno>

#include "frontends/libretro/data_dir.h"
#include "platform/wide_path.h"

namespace {

std::wstring dataDirPath;    // the game's working directory while it runs
std::wstring callerDirPath;  // the front end's, given back after each frame

std::wstring fullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return std::wstring();
  std::wstring full(length, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), length, full.data(), nullptr));
  return full;
}

}  // namespace

bool openDirs(const std::string& dataDir) {
  dataDirPath = fullPath(widePath(dataDir.c_str()));
  callerDirPath = fullPath(L".");
  if (dataDirPath.empty() || callerDirPath.empty()) {
    errno = ENOENT;
    return false;
  }
  return true;
}

void enterDataDir() { SetCurrentDirectoryW(dataDirPath.c_str()); }

void leaveDataDir() { SetCurrentDirectoryW(callerDirPath.c_str()); }

void closeDirs() {
  dataDirPath.clear();
  callerDirPath.clear();
}
