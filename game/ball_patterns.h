#pragma once
// The built-in ball pattern table: one line per 1024-tick slot of a round.
#include <array>
#include <cstdint>

constexpr int32_t kBallPatternLineCount = 2356;

extern const std::array<const char*, kBallPatternLineCount> ballPatternLines;
