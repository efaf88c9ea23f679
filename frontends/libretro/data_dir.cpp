#include "frontends/libretro/data_dir.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

int dataDirFd = -1;    // the game's working directory while it runs
int callerDirFd = -1;  // the front end's, given back after each frame

}  // namespace

bool openDirs(const std::string& dataDir) {
  dataDirFd = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  callerDirFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return dataDirFd >= 0 && callerDirFd >= 0;
}

void enterDataDir() {
  if (fchdir(dataDirFd) != 0) return;  // the score file then goes unsaved
}

void leaveDataDir() {
  if (fchdir(callerDirFd) != 0) return;
}

void closeDirs() {
  if (dataDirFd >= 0) close(dataDirFd);
  if (callerDirFd >= 0) close(callerDirFd);
  dataDirFd = callerDirFd = -1;
}
