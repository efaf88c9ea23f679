#include "frontends/desktop/xdg_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string appDirectory(const char* variable, const char* defaultUnderHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return std::string(value) + "/quibbo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + defaultUnderHome + "/quibbo";
}

}  // namespace

std::string xdgConfigDir() { return appDirectory("XDG_CONFIG_HOME", "/.config"); }
std::string xdgDataDir() { return appDirectory("XDG_DATA_HOME", "/.local/share"); }
std::string xdgStateDir() { return appDirectory("XDG_STATE_HOME", "/.local/state"); }

bool makeDirectories(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string partial = path.substr(0, slash);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    start = slash + 1;
  }
  return true;
}
