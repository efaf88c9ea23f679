#include "frontends/desktop/xdg_dirs.h"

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
