/*
 * Turns the bytes of a 32-bit ARM executable into its entry point, loadable segments and symbols,
 * refusing anything malformed before the engine maps it. parseElfImage checks the header first,
 * then the segments, then the entry point, and reads symbols last because they are optional. A
 * stripped program gets its symbols from parseSymbolList instead, and findSymbol searches
 * whichever list was filled. File offsets are checked against the file's size before the bytes
 * they point to are read.
 */
#include "console/cpu/elf_image.h"

#include <cstring>

namespace {

// ELF identification and header fields (32-bit, little endian).
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kLittleEndian = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachineArm = 40;
constexpr uint32_t kHeaderBytes = 52;
constexpr uint32_t kProgramHeaderBytes = 32;
constexpr uint32_t kSectionHeaderBytes = 40;
constexpr uint32_t kSymbolBytes = 16;
constexpr uint32_t kSegmentLoad = 1;
constexpr uint32_t kSegmentWritable = 2;
constexpr uint32_t kSegmentExecutable = 1;
constexpr uint32_t kSectionSymbols = 2;
constexpr uint8_t kSymbolObject = 1;
constexpr uint8_t kSymbolFunction = 2;
constexpr uint32_t kMostSegments = 16;
constexpr uint32_t kLowestAddress = 0x1000;  // page 0 stays unmapped

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Built byte by byte, so neither the host's byte order nor an unaligned p matters; the casts keep
// the shift by 24 out of signed arithmetic.
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// True if [offset, offset + length) lies within size.
bool within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The caller has checked that all count section headers lie in the file. A symbol table whose own
// range or linked name table falls outside it is skipped, not an error.
void readSymbols(const uint8_t* bytes, size_t size, uint32_t sections, uint32_t count, ElfImage& image) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* s = bytes + sections + i * kSectionHeaderBytes;
    if (u32(s + 4) != kSectionSymbols) continue;
    const uint32_t offset = u32(s + 16), length = u32(s + 20), link = u32(s + 24);
    if (link >= count || !within(offset, length, size)) continue;
    const uint8_t* strings = bytes + sections + link * kSectionHeaderBytes;
    const uint32_t namesAt = u32(strings + 16), namesLength = u32(strings + 20);
    if (!within(namesAt, namesLength, size)) continue;
    // A partial record at the table's end is left out.
    for (uint32_t at = offset; at + kSymbolBytes <= offset + length; at += kSymbolBytes) {
      const uint8_t* symbol = bytes + at;
      // The low four bits hold the symbol's type, the high four its binding.
      const uint8_t kind = symbol[12] & 0xF;
      const uint32_t name = u32(symbol);
      if ((kind != kSymbolObject && kind != kSymbolFunction) || name >= namesLength) continue;
      const char* text = reinterpret_cast<const char*>(bytes + namesAt + name);
      // The name may lack its NUL at the table's end, so the search stops there.
      const size_t nameLength = strnlen(text, namesLength - name);
      image.symbols.push_back({u32(symbol + 4), u32(symbol + 8), std::string(text, nameLength)});
    }
  }
}

}  // namespace

// On false, image may be partly filled and must not be used.
bool parseElfImage(const uint8_t* bytes, size_t size, ElfImage& image, std::string& error) {
  image = {};
  if (size < kHeaderBytes || std::memcmp(bytes, kElfMagic, 4) != 0) {
    error = "not an ELF file";
    return false;
  }
  if (bytes[4] != kClass32 || bytes[5] != kLittleEndian) {
    error = "not a 32-bit little-endian ELF file";
    return false;
  }
  if (u16(bytes + 16) != kTypeExecutable || u16(bytes + 18) != kMachineArm) {
    error = "not an ARM executable (ELF type " + std::to_string(u16(bytes + 16)) + ", machine " +
            std::to_string(u16(bytes + 18)) + ")";
    return false;
  }
  const uint32_t programHeaders = u32(bytes + 28), sectionHeaders = u32(bytes + 32);
  const uint32_t programCount = u16(bytes + 44), sectionCount = u16(bytes + 48);
  if (u16(bytes + 42) != kProgramHeaderBytes || programCount == 0 ||
      !within(programHeaders, uint64_t{programCount} * kProgramHeaderBytes, size)) {
    error = "the program headers lie outside the file";
    return false;
  }
  image.entry = u32(bytes + 24);
  for (uint32_t i = 0; i < programCount; ++i) {
    const uint8_t* p = bytes + programHeaders + i * kProgramHeaderBytes;
    if (u32(p) != kSegmentLoad) continue;
    // The header stores these in another order: file offset at 4, address at 8, file size at 16,
    // memory size at 20.
    ElfSegment segment{u32(p + 8), u32(p + 20), u32(p + 4), u32(p + 16), (u32(p + 24) & kSegmentWritable) != 0,
                       (u32(p + 24) & kSegmentExecutable) != 0};
    if (segment.memoryBytes == 0) continue;
    if (segment.fileBytes > segment.memoryBytes || !within(segment.fileOffset, segment.fileBytes, size)) {
      error = "segment " + std::to_string(i) + " lies outside the file";
      return false;
    }
    // This also guarantees that address + memoryBytes cannot wrap in the overlap test below.
    if (segment.address < kLowestAddress || !within(segment.address, segment.memoryBytes, kElfUserSpaceEnd)) {
      error = "segment " + std::to_string(i) + " lies outside the program's address space";
      return false;
    }
    for (const ElfSegment& other : image.segments) {
      // The ranges exclude their ends: one covering 0x8000 to 0x9000 and one starting at 0x9000 do
      // not overlap, though segments may still share a page.
      if (segment.address < other.address + other.memoryBytes && other.address < segment.address + segment.memoryBytes) {
        error = "segment " + std::to_string(i) + " overlaps another";
        return false;
      }
    }
    if (image.segments.size() == kMostSegments) {
      error = "more than " + std::to_string(kMostSegments) + " segments";
      return false;
    }
    image.segments.push_back(segment);
  }
  if (image.segments.empty()) {
    error = "nothing to load";
    return false;
  }
  // The entry must lie in an executable segment and on a 4-byte boundary, as ARM instructions do;
  // an odd Thumb entry is refused.
  bool entryInCode = false;
  for (const ElfSegment& s : image.segments)
    entryInCode |= s.executable && image.entry >= s.address && image.entry - s.address < s.memoryBytes;
  if (!entryInCode || image.entry % 4 != 0) {
    error = "the entry point is not in the program's code";
    return false;
  }
  // Missing or unusable section headers only leave the symbols empty, which makes the loader look
  // for a separate list.
  if (sectionCount && u16(bytes + 46) == kSectionHeaderBytes &&
      within(sectionHeaders, uint64_t{sectionCount} * kSectionHeaderBytes, size))
    readSymbols(bytes, size, sectionHeaders, sectionCount, image);
  return true;
}

// Appends to symbols from lines of address, one-letter type and name: "00008000 T main" has its
// space at 8 and its name from 11, giving 0x8000 and "main". Lines of another shape are passed
// over, and sizes are set to 0 because the list gives none.
void parseSymbolList(const std::string& text, std::vector<ElfSymbol>& symbols) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t space = line.find(' ');
    // Undefined symbols start with blanks in nm's output and drop out here. At most eight digits
    // are let through, so the address fits 32 bits.
    if (space == 0 || space == std::string::npos || space > 8 || line.size() < space + 3 || line[space + 2] != ' ')
      continue;
    uint32_t address = 0;
    bool hex = true;
    for (size_t i = 0; i < space; ++i) {
      const char c = line[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) hex = false;
      // A bad digit is masked only to keep the shift defined; the line is dropped below.
      address = address << 4 | static_cast<uint32_t>(digit & 0xF);
    }
    if (hex) symbols.push_back({address, 0, line.substr(space + 3)});
  }
}

// The first match wins among duplicates. Zero can mean "not found" because no segment may start
// below 0x1000.
uint32_t findSymbol(const ElfImage& image, const char* name) {
  for (const ElfSymbol& s : image.symbols)
    if (s.name == name) return s.address;
  return 0;
}
