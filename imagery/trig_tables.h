#pragma once
// The sine and cosine tables of the noise module, built at start-up.
#include <cstdint>

// Fills both 65536-entry tables: for every angle a = -32768..32767 (in 1/4096
// radian), at index a & 0xffff, (int)(f(a / 4096) * 4096 + 0.5f) with f the
// single-precision sinFloat or cosFloat (platform/float_math.h) and the
// arithmetic in single precision, truncating: Fp12 values -4096..4096.
void tabulateSineAndCosine(int16_t* sine, int16_t* cosine);
