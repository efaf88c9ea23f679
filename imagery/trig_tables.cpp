#include "imagery/trig_tables.h"

#include <cmath>

#include "platform/float_math.h"

namespace {

// Angles 0..32767 as a = 128 coarse + fine, each part's sine and cosine in Fp30
// from one double-precision call: 768 calls instead of one per entry, each
// costly in the console's software floating point (about 10 us).
constexpr int kFineBits = 7;
constexpr int kFineSteps = 1 << kFineBits;
constexpr int kCoarseSteps = 32768 / kFineSteps;
constexpr double kOneFp30 = 1073741824.0;

// An entry in units of 2^-18: a value v in Fp30 is its entry, v x 4096, with
// 18 fraction bits.
constexpr int kEntryShift = 18;
constexpr int32_t kEntryUnit = 1 << kEntryShift;
constexpr int32_t kHalfEntry = kEntryUnit / 2;  // the + 0.5 of the rounding
// Within this of a whole entry the single-precision result may fall either
// side of it: v rounded to float (up to 2^-25, 32 units), + 0.5f rounded at
// up to 4096.5 (up to 2^-12 of an entry, 64 units); the Fp30 sum below is off
// by at most 5 units. There the entry is taken from the float functions.
constexpr int32_t kUndecided = 256;

int32_t toFp30(double v) { return static_cast<int32_t>(v * kOneFp30 + (v < 0 ? -0.5 : 0.5)); }

// The entry of f(angle / 4096) as the single-precision formula gives it.
int16_t formulaEntry(float (*f)(float), int32_t angle) {
  const float value = f(static_cast<float>(angle) * (1.0f / 4096.0f));
  return static_cast<int16_t>(static_cast<int32_t>(value * 4096.0f + 0.5f));
}

// The entry of a value known in Fp30 to within 5 units: trunc(v x 4096 + 0.5)
// unless that lies too near a whole number to tell, then the formula's.
int16_t entryOf(int32_t valueFp30, float (*f)(float), int32_t angle) {
  const int32_t q = valueFp30 + kHalfEntry;
  const int32_t fraction = q & (kEntryUnit - 1);
  if (fraction < kUndecided || fraction > kEntryUnit - kUndecided) return formulaEntry(f, angle);
  return static_cast<int16_t>(q >= 0 ? q >> kEntryShift : -(-q >> kEntryShift));
}

float negatedSinFloat(float radians) { return -sinFloat(radians); }

}  // namespace

void tabulateSineAndCosine(int16_t* sine, int16_t* cosine) {
  int32_t coarseSine[kCoarseSteps], coarseCosine[kCoarseSteps];
  int32_t fineSine[kFineSteps], fineCosine[kFineSteps];
  for (int i = 0; i < kCoarseSteps; ++i) {
    const double radians = i * kFineSteps / 4096.0;
    coarseSine[i] = toFp30(std::sin(radians));
    coarseCosine[i] = toFp30(std::cos(radians));
  }
  for (int i = 0; i < kFineSteps; ++i) {
    const double radians = i / 4096.0;
    fineSine[i] = toFp30(std::sin(radians));
    fineCosine[i] = toFp30(std::cos(radians));
  }
  for (int32_t angle = 0; angle <= 32767; ++angle) {
    const int coarse = angle >> kFineBits, fine = angle & (kFineSteps - 1);
    const int64_t sc = coarseSine[coarse], cc = coarseCosine[coarse];
    const int64_t sf = fineSine[fine], cf = fineCosine[fine];
    // sin(c + f) = sin c cos f + cos c sin f; cos(c + f) = cos c cos f - sin c sin f.
    const int32_t s = static_cast<int32_t>((sc * cf + cc * sf) >> 30);
    const int32_t c = static_cast<int32_t>((cc * cf - sc * sf) >> 30);
    sine[angle] = entryOf(s, sinFloat, angle);
    cosine[angle] = entryOf(c, cosFloat, angle);
    if (angle != 0) {
      // Sine is odd and cosine even bit for bit: -r is exact, and the
      // libraries reduce and evaluate symmetrically.
      sine[(-angle) & 0xffff] = entryOf(-s, negatedSinFloat, angle);
      cosine[(-angle) & 0xffff] = cosine[angle];
    }
  }
  // a = -32768 has no twin in range.
  sine[0x8000] = formulaEntry(sinFloat, -32768);
  cosine[0x8000] = formulaEntry(cosFloat, -32768);
}
