#pragma once
// A console program as the kernel loads it: a static 32-bit little-endian ARM
// ELF executable, read from its bytes with every offset and size checked.
#include <cstdint>
#include <string>
#include <vector>

struct ElfSegment {
  uint32_t address;     // where the segment lies in the process
  uint32_t memoryBytes; // its size there; the part past fileBytes is zeroed
  uint32_t fileOffset;
  uint32_t fileBytes;
  bool writable;
  bool executable;
};

struct ElfSymbol {
  uint32_t address;
  uint32_t size;
  std::string name;  // as linked (C++ names mangled)
};

struct ElfImage {
  uint32_t entry = 0;
  std::vector<ElfSegment> segments;  // the loadable ones, in file order
  std::vector<ElfSymbol> symbols;    // functions and objects of .symtab, if kept
};

// The highest address a program may occupy: the kernel's own space starts here.
constexpr uint32_t kElfUserSpaceEnd = 0xC0000000u;

// Parses bytes as an ARM executable; on a fault returns false with one line
// saying what is wrong.
bool parseElfImage(const uint8_t* bytes, size_t size, ElfImage& image, std::string& error);
// Reads symbols in the text form "ADDRESS TYPE NAME" per line (as nm prints
// them), for a program whose own table was stripped.
void parseSymbolList(const std::string& text, std::vector<ElfSymbol>& symbols);
// The address of the symbol named name, or 0.
uint32_t findSymbol(const ElfImage& image, const char* name);
