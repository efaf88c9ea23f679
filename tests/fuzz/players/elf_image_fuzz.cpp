// Any bytes as a console program: refused with a reason, or read into
// segments that lie within the file and the program's address space, do not
// overlap, and hold the entry point in code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/cpu/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ElfImage image;
  std::string error;
  if (!parseElfImage(data, size, image, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.segments.empty()) std::abort();
  bool entryInCode = false;
  for (size_t i = 0; i < image.segments.size(); ++i) {
    const ElfSegment& s = image.segments[i];
    if (s.fileBytes > s.memoryBytes || s.fileOffset > size || s.fileBytes > size - s.fileOffset) std::abort();
    if (s.address > kElfUserSpaceEnd || s.memoryBytes > kElfUserSpaceEnd - s.address) std::abort();
    for (size_t j = 0; j < i; ++j) {
      const ElfSegment& o = image.segments[j];
      if (s.address < o.address + o.memoryBytes && o.address < s.address + s.memoryBytes) std::abort();
    }
    entryInCode |= s.executable && image.entry >= s.address && image.entry - s.address < s.memoryBytes;
  }
  if (!entryInCode) std::abort();
  for (const ElfSymbol& symbol : image.symbols)
    if (symbol.name.size() > size) std::abort();
  return 0;
}
