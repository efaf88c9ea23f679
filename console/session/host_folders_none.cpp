// The console's bare C library makes folders (the launcher's output and
// working folders) but cannot list them: makeFolder alone, by mkdir.
#include <sys/stat.h>

#include <cerrno>

#include "console/session/host_folders.h"

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
