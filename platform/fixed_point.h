#pragma once
// Fixed-point numbers are plain int32_t. A constant, variable or field holding
// one ends its name in the format, FpN for N fraction bits (kStartXFp8,
// centreXFp8); a function says its parameters' formats in its comment.
//   Fp8   positions, distances and radii in view pixels (256 is one pixel)
//   Fp12  noise lattice coordinates and values, sines and cosines, angles in
//         radians, weights (4096 is one)
//   Fp16  colour channels (the integer part is the 8-bit level), ball speeds
//         in pixels per tick
// The helpers write a whole number in a format, so a constant reads in its own
// units: fp8(340) is 340 px. The shift wraps in 32 bits, as the console's does.
#include <cstdint>

constexpr int32_t fixedPoint(int32_t whole, int fractionBits) {
  return static_cast<int32_t>(static_cast<uint32_t>(whole) << fractionBits);
}
constexpr int32_t fp8(int32_t whole) { return fixedPoint(whole, 8); }
constexpr int32_t fp12(int32_t whole) { return fixedPoint(whole, 12); }
constexpr int32_t fp16(int32_t whole) { return fixedPoint(whole, 16); }
