#pragma once
// Frame pictures: 1x PNG files of a shown frame.
#include <cstdint>
#include <string>

constexpr int kShownWidth = 320;
constexpr int kShownHeight = 240;

// Writes the frame as an 8-bit RGB PNG; false if the file cannot be written.
bool writeFramePng(const std::string& path, const uint16_t* frame);
