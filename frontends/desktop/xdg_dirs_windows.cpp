// Windows: the player's settings, scores, replays, screenshots and the
// window's place all live in the roaming application data folder
// (%APPDATA%\quibbo), as the system names it for this user.
#include <shlobj.h>
#include <windows.h>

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
