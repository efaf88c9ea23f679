#include "tests/pc/fuzz/player_file_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

std::string writeFuzzInput(const char* name, const uint8_t* data, size_t size) {
  static bool entered = false;
  if (!entered) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quibbo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    entered = true;
  }
  std::FILE* file = std::fopen(name, "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
  return name;
}
