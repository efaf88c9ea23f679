#pragma once
// A file the launcher writes (the WAV capture, PNG pictures): written beside
// its name and renamed into place only once complete, so a failed or killed
// run never leaves a file that looks whole. A name that is not a regular
// file (a device such as /dev/null, a FIFO) is written directly.
#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
  std::FILE* file = nullptr;
  std::string path;       // the name it gets when complete
  std::string temporary;  // where it is written meanwhile; empty: directly
  int firstError = 0;     // errno of the first write that failed
};

// Opens the file for writing (binary); false with a message in error.
bool openOutputFile(OutputFile& out, const std::string& path, std::string& error);
// Writes bytes; a failure is remembered for the commit.
void writeOutputFile(OutputFile& out, const void* bytes, size_t length);
// Flushes and closes it and gives it its name. False with a message if any
// write failed (ferror) or this fails; the partial file is then removed.
bool commitOutputFile(OutputFile& out, std::string& error);
// Closes it and removes what was written.
void abandonOutputFile(OutputFile& out);
