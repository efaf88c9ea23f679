#pragma once
// Reads a 16-bit PCM WAV file as written by the sound device's capture.
#include <cstdint>
#include <string>
#include <vector>

struct WavFile {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;  // interleaved
};

// False with a reason if the file is missing or not such a WAV file.
bool readWav(const std::string& path, WavFile& wav, std::string& error);
