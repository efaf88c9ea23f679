#include "console/session/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openFile(const std::string& path, int flags, int mode) { return open(path.c_str(), flags, mode); }

std::FILE* openFileForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool pathExists(const std::string& path, bool* regular) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (regular) *regular = S_ISREG(st.st_mode);
  return true;
}

bool renameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void removeFile(const std::string& path) { unlink(path.c_str()); }

int processId() { return static_cast<int>(getpid()); }

