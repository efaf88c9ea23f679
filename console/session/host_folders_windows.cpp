// Windows: UTF-8 folder names reach the system in UTF-16.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "console/session/host_folders.h"
#include "platform/wide_path.h"

namespace {

// Names tried when other programs made folders by the same names first.
constexpr int kTemporaryFolderAttempts = 100;

}  // namespace

bool makeFolder(const std::string& path) {
  const std::wstring wide = widePath(path.c_str());
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD why = GetLastError();
  // A drive's root ("C:") answers "access denied" where a folder answers "exists".
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (why == ERROR_ALREADY_EXISTS) return true;
  SetLastError(why);
  setErrnoFromLastError();
  return false;
}

void removeFolder(const std::string& path) { RemoveDirectoryW(widePath(path.c_str()).c_str()); }

bool makeTemporaryFolder(const char* prefix, std::string& path) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    setErrnoFromLastError();
    return false;
  }
  const std::string base = utf8FromWide(folder) + prefix + "-";
  // Names from the process and a counter, made only if nobody has them.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTemporaryFolderAttempts; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                  counter++ + static_cast<unsigned>(GetTickCount()));
    const std::string candidate = base + suffix;
    if (CreateDirectoryW(widePath(candidate.c_str()).c_str(), nullptr)) {
      path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  setErrnoFromLastError();
  return false;
}

std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(widePath((path + "\\*").c_str()).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0)
      names.push_back(utf8FromWide(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

std::tm localTime(std::time_t when) {
  std::tm local = {};
  localtime_s(&local, &when);
  return local;
}
