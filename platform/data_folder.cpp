/*
 * Walks one folder's entries and hands each name first to the watcher, if one is set, then to the
 * caller's function.
 */
#include "platform/data_folder.h"
#include "platform/data_read_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/named_files.h"

// The folder is named in the data directory (useDataDirectory), as the
// data files are.
bool listDataFolder(const char* folder, void (*take)(const char* name, void* context), void* context) {
  const int fd = namedOpen(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    // fdopendir takes over the descriptor only when it succeeds, so here it must still be closed
    // by hand; after success closedir closes both.
    close(fd);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (const DataReadWatcher* watcher = dataReadWatcher()) watcher->listed(folder, entry->d_name);
    take(entry->d_name, context);
  }
  closedir(dir);
  return true;
}
