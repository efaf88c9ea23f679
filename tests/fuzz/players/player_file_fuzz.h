#pragma once
// What the fuzz targets of the player's files share: the parsers that read a
// file by name get each input as a file in a private working directory.
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the input to name in the target's own directory (made once, in
// /dev/shm or else under $TMPDIR, and entered) and returns the name.
std::string writeFuzzInput(const char* name, const uint8_t* data, size_t size);
