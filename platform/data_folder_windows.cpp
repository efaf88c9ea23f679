// Windows: the folder is taken from the working directory.
#include "platform/data_folder.h"
#include "platform/data_read_watch.h"

#include <dirent.h>

#include <cstring>

bool listDataFolder(const char* folder, void (*take)(const char* name, void* context), void* context) {
  DIR* dir = opendir(folder);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Looked up again for each entry, so a watcher set or cleared from within take counts from the
    // next name on.
    if (const DataReadWatcher* watcher = dataReadWatcher()) watcher->listed(folder, entry->d_name);
    // The name lives in readdir's storage, so take must copy what it wants to keep.
    take(entry->d_name, context);
  }
  closedir(dir);
  return true;
}
