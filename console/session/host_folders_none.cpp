// The console's bare C library has mkdir and rmdir but no directory reading:
// a folder's names come from the kernel's getdents64, as the game lists its
// songs folder (platform/data_folder.h), so the console-compiled replay tool
// can make, fill and remove a playback's private folder.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/session/host_folders.h"
#include "platform/data_folder.h"

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

void removeFolder(const std::string& path) { rmdir(path.c_str()); }

// No mkdtemp: a name from the clock, made exclusively, another tried if taken.
bool makeTemporaryFolder(const char* prefix, std::string& path) {
  constexpr int kTries = 100;
  const char* tmp = std::getenv("TMPDIR");
  timeval now = {};
  gettimeofday(&now, nullptr);
  uint32_t number = static_cast<uint32_t>(now.tv_sec) * 1000003u + static_cast<uint32_t>(now.tv_usec);
  for (int i = 0; i < kTries; ++i, number = number * 1103515245u + 12345u) {
    char name[16];
    std::snprintf(name, sizeof name, "%06x", static_cast<unsigned>(number & 0xFFFFFF));
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-" + name;
    if (mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  listDataFolder(path.c_str(), [](const char* name, void* list) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
                 &names);
  return names;
}

std::tm localTime(std::time_t when) {
  std::tm local = {};
  localtime_r(&when, &local);
  return local;
}
