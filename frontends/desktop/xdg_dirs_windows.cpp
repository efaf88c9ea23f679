// Windows: the player's settings, scores, replays, screenshots and the
// window's place all live in the roaming application data folder
// (%APPDATA%\quibbo), as the system names it for this user.
#include <shlobj.h>
#include <windows.h>

#include <cerrno>

#include "frontends/desktop/xdg_dirs.h"
#include "platform/wide_path.h"

namespace {

std::string roamingAppDataDir() {
  PWSTR folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK)
    path = utf8FromWide(folder) + "\\quibbo";
  CoTaskMemFree(folder);
  return path.empty() ? std::string("quibbo") : path;  // no profile: beside the start directory
}

}  // namespace

std::string xdgConfigDir() { return roamingAppDataDir(); }
std::string xdgDataDir() { return roamingAppDataDir(); }
std::string xdgStateDir() { return roamingAppDataDir(); }

bool makeDirectories(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t separator = path.find_first_of("\\/", start);
    if (separator == std::string::npos) separator = path.size();
    const std::wstring partial = widePath(path.substr(0, separator).c_str());
    if (!partial.empty() && !CreateDirectoryW(partial.c_str(), nullptr)) {
      const DWORD why = GetLastError();
      // A drive's root answers "access denied" where a folder would answer "exists".
      const DWORD attributes = GetFileAttributesW(partial.c_str());
      const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      if (!isFolder) {
        SetLastError(why);
        setErrnoFromLastError();
        return false;
      }
    }
    start = separator + 1;
  }
  return true;
}
