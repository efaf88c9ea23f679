#include "tests/fuzz/players/player_file_fuzz.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string directory;
std::vector<std::string> written;

// At the end of the run the directory goes, with what was written there.
void removeDirectory() {
  for (const std::string& name : written) unlink((directory + "/" + name).c_str());
  rmdir(directory.c_str());
}

}  // namespace

std::string writeFuzzInput(const char* name, const uint8_t* data, size_t size) {
  static bool entered = false;
  if (!entered) {
    // In memory where there is /dev/shm: a save's fsync then costs nothing.
    struct stat shm;
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0
                                   ? "/dev/shm"
                                   : tmp && *tmp ? tmp : "/tmp";
    std::string pattern = parent + "/quibbo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    directory = pattern;
    std::atexit(removeDirectory);
    entered = true;
  }
  bool known = false;
  for (const std::string& seen : written) known = known || seen == name;
  if (!known) written.push_back(name);
  std::FILE* file = std::fopen(name, "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
  return name;
}
