#pragma once
// Frame checks and pictures: CRC-32 of a shown frame, 1x PNG files.
#include <cstdint>
#include <string>

constexpr int kShownWidth = 320;
constexpr int kShownHeight = 240;

// CRC-32 of the 320 x 240 RGB565 frame's bytes (little-endian pixels).
uint32_t frameCrc32(const uint16_t* frame);
// Writes the frame as an 8-bit RGB PNG; false if the file cannot be written.
bool writeFramePng(const std::string& path, const uint16_t* frame);
