#include "console/machine/frame_crc.h"

#include <array>
#include <cstring>

#include "console/session/frame_output.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUIBBO_CRC_FOLDING 1
#endif

// ARMv8's CRC32 instructions: an extension in ARMv8.0 (mandatory only from
// ARMv8.1), and absent from the ARMv7 processors Debian's armhf runs on, so
// the kernel is asked at run time (its hardware capabilities) rather than the
// build assuming them. Only the functions that use them are built for ARMv8.
#if defined(__linux__) && defined(__GNUC__) && \
    (defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7 && defined(__ARM_PCS_VFP)))
#include <sys/auxv.h>
#define QUIBBO_CRC_INSTRUCTIONS 1
#if defined(__aarch64__)
#include <arm_acle.h>
#define QUIBBO_CRC_TARGET __attribute__((target("+crc")))
#else
#include <asm/hwcap.h>
// armhf's own floating point (VFPv3-D16), so nothing else in these
// functions may use more than an ARMv7 processor has.
#define QUIBBO_CRC_TARGET __attribute__((target("arch=armv8-a+crc,fpu=vfpv3-d16")))
#endif
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // bit-reflected

// One table entry per byte value.
constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// The register between bytes, not inverted: the initial value is already in.
uint32_t registerBytes(uint32_t reg, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) reg = kCrcTable[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

// Slicing by 8: slice k holds a byte's effect on the register once k more
// zero bytes have followed it, so eight bytes take eight independent look-ups.
constexpr std::array<std::array<uint32_t, 256>, 8> makeSlices() {
  std::array<std::array<uint32_t, 256>, 8> slices{};
  slices[0] = makeCrcTable();
  for (size_t k = 1; k < 8; ++k)
    for (size_t n = 0; n < 256; ++n) slices[k][n] = (slices[k - 1][n] >> 8) ^ slices[0][slices[k - 1][n] & 0xFF];
  return slices;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = makeSlices();

uint32_t loadLittle32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// The entry of a slice at a byte offset (an index times four).
uint32_t sliceAt(const std::array<uint32_t, 256>& slice, uint32_t offset) {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(slice.data()) + offset);
}

uint32_t registerSliced(uint32_t reg, const uint8_t* data, size_t length) {
  // Each byte is taken as its offset into the slice, shifted and masked at
  // once: on 32-bit ARM one AND with a shifted operand, once the mask sits in
  // a register (the empty asm keeps the compiler from making it an immediate
  // again, which costs a shift besides: 39 instructions per 8 bytes, not 31).
  uint32_t mask = 0x3FC;
#if defined(__arm__) && defined(__GNUC__)
  asm("" : "+r"(mask));
#endif
  for (; length >= 8; data += 8, length -= 8) {
    const uint32_t low = reg ^ loadLittle32(data), high = loadLittle32(data + 4);
    reg = sliceAt(kSlices[7], (low << 2) & mask) ^ sliceAt(kSlices[6], (low >> 6) & mask) ^
          sliceAt(kSlices[5], (low >> 14) & mask) ^ sliceAt(kSlices[4], (low >> 22) & mask) ^
          sliceAt(kSlices[3], (high << 2) & mask) ^ sliceAt(kSlices[2], (high >> 6) & mask) ^
          sliceAt(kSlices[1], (high >> 14) & mask) ^ sliceAt(kSlices[0], (high >> 22) & mask);
  }
  return registerBytes(reg, data, length);
}

uint32_t updateBytes(uint32_t crc, const uint8_t* data, size_t length) { return ~registerBytes(~crc, data, length); }
uint32_t updateSliced(uint32_t crc, const uint8_t* data, size_t length) { return ~registerSliced(~crc, data, length); }
bool always() { return true; }

#ifdef QUIBBO_CRC_FOLDING
// Sixteen bytes at a time with carry-less multiplies (x86-64's PCLMULQDQ):
// four 128-bit lanes are folded forward over the data, each by 512 bits, then
// into one lane by 128 bits at a time. Folding keeps the lanes congruent,
// modulo the polynomial, to the data behind them, so the last lane's 16 bytes
// have the same CRC as everything folded into them; those and any tail go
// through the table. The factors are x^n mod P, bit-reflected, times x: by
// N bits, a lane's low half is multiplied by x^(N+32), its high half by x^(N-32).
#define QUIBBO_FOLDING_TARGET __attribute__((target("pclmul")))

constexpr long long kFoldBy128Low = 0x1751997D0, kFoldBy128High = 0x0CCAA009E;    // x^160, x^96
constexpr long long kFoldBy512Low = 0x154442BD4, kFoldBy512High = 0x1C6E41596;    // x^544, x^480
constexpr long long kFoldBy1024Low = 0x1E88EF372, kFoldBy1024High = 0x14A7FE880;  // x^1056, x^992

QUIBBO_FOLDING_TARGET __m128i foldInto(__m128i lane, __m128i factors, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, factors, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, factors, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

QUIBBO_FOLDING_TARGET __m128i load16(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The four lanes over what is left: 64 bytes at a time, then one lane.
QUIBBO_FOLDING_TARGET uint32_t finishFolding(__m128i lane0, __m128i lane1, __m128i lane2, __m128i lane3,
                                             const uint8_t* data, size_t length) {
  const __m128i by512 = _mm_set_epi64x(kFoldBy512High, kFoldBy512Low);
  const __m128i by128 = _mm_set_epi64x(kFoldBy128High, kFoldBy128Low);
  for (; length >= 64; data += 64, length -= 64) {
    lane0 = foldInto(lane0, by512, load16(data));
    lane1 = foldInto(lane1, by512, load16(data + 16));
    lane2 = foldInto(lane2, by512, load16(data + 32));
    lane3 = foldInto(lane3, by512, load16(data + 48));
  }
  lane0 = foldInto(lane0, by128, lane1);
  lane0 = foldInto(lane0, by128, lane2);
  lane0 = foldInto(lane0, by128, lane3);
  for (; length >= 16; data += 16, length -= 16) lane0 = foldInto(lane0, by128, load16(data));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), lane0);
  return registerSliced(registerSliced(0, last, sizeof last), data, length);
}

// At least 64 bytes.
QUIBBO_FOLDING_TARGET uint32_t registerFolded(uint32_t reg, const uint8_t* data, size_t length) {
  // The register enters as the first four bytes' complement would.
  __m128i lane0 = _mm_xor_si128(load16(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  return finishFolding(lane0, load16(data + 16), load16(data + 32), load16(data + 48), data + 64, length - 64);
}

// Where the processor has carry-less multiplies of 256-bit registers
// (VPCLMULQDQ), eight lanes in four registers fold by 1024 bits, 128 bytes a
// step, twice the pace. The first four
// lanes then fold by 512 bits onto the last four, which go on as above.
#define QUIBBO_WIDE_TARGET __attribute__((target("avx2,pclmul,vpclmulqdq")))

QUIBBO_WIDE_TARGET __m256i foldWide(__m256i lanes, __m256i factors, __m256i next) {
  __m256i low = _mm256_clmulepi64_epi128(lanes, factors, 0x00);
  __m256i high = _mm256_clmulepi64_epi128(lanes, factors, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

QUIBBO_WIDE_TARGET __m256i load32(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The eight lanes over what is left: 128 bytes at a time, then four lanes.
QUIBBO_WIDE_TARGET uint32_t finishFoldingWide(__m256i lanes01, __m256i lanes23, __m256i lanes45, __m256i lanes67,
                                              const uint8_t* data, size_t length) {
  const __m256i by1024 = _mm256_set_epi64x(kFoldBy1024High, kFoldBy1024Low, kFoldBy1024High, kFoldBy1024Low);
  const __m256i by512 = _mm256_set_epi64x(kFoldBy512High, kFoldBy512Low, kFoldBy512High, kFoldBy512Low);
  for (; length >= 128; data += 128, length -= 128) {
    lanes01 = foldWide(lanes01, by1024, load32(data));
    lanes23 = foldWide(lanes23, by1024, load32(data + 32));
    lanes45 = foldWide(lanes45, by1024, load32(data + 64));
    lanes67 = foldWide(lanes67, by1024, load32(data + 96));
  }
  lanes45 = foldWide(lanes01, by512, lanes45);
  lanes67 = foldWide(lanes23, by512, lanes67);
  return finishFolding(_mm256_castsi256_si128(lanes45), _mm256_extracti128_si256(lanes45, 1),
                       _mm256_castsi256_si128(lanes67), _mm256_extracti128_si256(lanes67, 1), data, length);
}

// At least 128 bytes.
QUIBBO_WIDE_TARGET uint32_t registerFoldedWide(uint32_t reg, const uint8_t* data, size_t length) {
  __m256i lanes01 = _mm256_xor_si256(load32(data), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(reg)));
  return finishFoldingWide(lanes01, load32(data + 32), load32(data + 64), load32(data + 96), data + 128, length - 128);
}

// With 512-bit carry-less multiplies (AVX-512's VPCLMULQDQ), sixteen lanes
// in four registers fold by 2048 bits, 256 bytes a step; the first two
// registers then fold by 1024 bits onto the last two, whose eight lanes go on
// as above.
#define QUIBBO_WIDEST_TARGET __attribute__((target("avx512f,avx2,pclmul,vpclmulqdq")))

constexpr long long kFoldBy2048Low = 0x11542778A, kFoldBy2048High = 0x1322D1430;  // x^2080, x^2016

QUIBBO_WIDEST_TARGET __m512i foldWidest(__m512i lanes, __m512i factors, __m512i next) {
  __m512i low = _mm512_clmulepi64_epi128(lanes, factors, 0x00);
  __m512i high = _mm512_clmulepi64_epi128(lanes, factors, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // low ^ high ^ next
}

QUIBBO_WIDEST_TARGET __m512i load64(const uint8_t* at) { return _mm512_loadu_si512(at); }

// The two halves, through memory: GCC 12's extract and shuffle intrinsics warn
// of their own undefined operand. Once a frame, it costs nothing.
struct Halves {
  __m256i low, high;
};
QUIBBO_WIDEST_TARGET Halves halves(__m512i lanes) {
  alignas(64) uint8_t bytes[64];
  _mm512_store_si512(bytes, lanes);
  return {load32(bytes), load32(bytes + 32)};
}

// At least 256 bytes.
QUIBBO_WIDEST_TARGET uint32_t registerFoldedWidest(uint32_t reg, const uint8_t* data, size_t length) {
  const __m512i by2048 = _mm512_set_epi64(kFoldBy2048High, kFoldBy2048Low, kFoldBy2048High, kFoldBy2048Low,
                                          kFoldBy2048High, kFoldBy2048Low, kFoldBy2048High, kFoldBy2048Low);
  const __m512i by1024 = _mm512_set_epi64(kFoldBy1024High, kFoldBy1024Low, kFoldBy1024High, kFoldBy1024Low,
                                          kFoldBy1024High, kFoldBy1024Low, kFoldBy1024High, kFoldBy1024Low);
  __m512i lanes0to3 = _mm512_xor_si512(load64(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  __m512i lanes4to7 = load64(data + 64);
  __m512i lanes8to11 = load64(data + 128);
  __m512i lanes12to15 = load64(data + 192);
  data += 256;
  length -= 256;
  for (; length >= 256; data += 256, length -= 256) {
    lanes0to3 = foldWidest(lanes0to3, by2048, load64(data));
    lanes4to7 = foldWidest(lanes4to7, by2048, load64(data + 64));
    lanes8to11 = foldWidest(lanes8to11, by2048, load64(data + 128));
    lanes12to15 = foldWidest(lanes12to15, by2048, load64(data + 192));
  }
  lanes8to11 = foldWidest(lanes0to3, by1024, lanes8to11);
  lanes12to15 = foldWidest(lanes4to7, by1024, lanes12to15);
  const Halves first = halves(lanes8to11), second = halves(lanes12to15);
  return finishFoldingWide(first.low, first.high, second.low, second.high, data, length);
}

bool canFold() {
  static const bool supported = __builtin_cpu_supports("pclmul");
  return supported;
}

bool canFoldWide() {
  static const bool supported = canFold() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  return supported;
}

bool canFoldWidest() {
  static const bool supported = canFoldWide() && __builtin_cpu_supports("avx512f");
  return supported;
}

// Each folding method leaves runs too short for its lanes to the one below.
uint32_t updateFolded(uint32_t crc, const uint8_t* data, size_t length) {
  return length >= 64 ? ~registerFolded(~crc, data, length) : updateSliced(crc, data, length);
}
uint32_t updateFoldedWide(uint32_t crc, const uint8_t* data, size_t length) {
  return length >= 128 ? ~registerFoldedWide(~crc, data, length) : updateFolded(crc, data, length);
}
uint32_t updateFoldedWidest(uint32_t crc, const uint8_t* data, size_t length) {
  return length >= 256 ? ~registerFoldedWidest(~crc, data, length) : updateFoldedWide(crc, data, length);
}
#endif

#ifdef QUIBBO_CRC_INSTRUCTIONS
// The instructions take the register as it is between bytes, little-endian
// words first byte lowest, as the table does.
#if defined(__aarch64__)
QUIBBO_CRC_TARGET uint32_t registerInstructions(uint32_t reg, const uint8_t* data, size_t length) {
  for (; length >= 32; data += 32, length -= 32) {
    uint64_t words[4];
    std::memcpy(words, data, sizeof words);
    reg = __crc32d(__crc32d(__crc32d(__crc32d(reg, words[0]), words[1]), words[2]), words[3]);
  }
  for (; length >= 8; data += 8, length -= 8) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    reg = __crc32d(reg, word);
  }
  for (; length > 0; ++data, --length) reg = __crc32b(reg, *data);
  return reg;
}

bool hasCrcInstructions() {
  static const bool supported = (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
  return supported;
}
#else
QUIBBO_CRC_TARGET uint32_t registerInstructions(uint32_t reg, const uint8_t* data, size_t length) {
  for (; length >= 16; data += 16, length -= 16) {
    uint32_t word0, word1, word2, word3;  // one at a time: an array would go through the stack
    std::memcpy(&word0, data, 4);
    std::memcpy(&word1, data + 4, 4);
    std::memcpy(&word2, data + 8, 4);
    std::memcpy(&word3, data + 12, 4);
    reg = __builtin_arm_crc32w(__builtin_arm_crc32w(__builtin_arm_crc32w(__builtin_arm_crc32w(reg, word0), word1), word2), word3);
  }
  for (; length >= 4; data += 4, length -= 4) {
    uint32_t word;
    std::memcpy(&word, data, sizeof word);
    reg = __builtin_arm_crc32w(reg, word);
  }
  for (; length > 0; ++data, --length) reg = __builtin_arm_crc32b(reg, *data);
  return reg;
}

bool hasCrcInstructions() {
  static const bool supported = (getauxval(AT_HWCAP2) & HWCAP2_CRC32) != 0;
  return supported;
}
#endif

uint32_t updateInstructions(uint32_t crc, const uint8_t* data, size_t length) {
  return ~registerInstructions(~crc, data, length);
}
#endif

constexpr CrcMethod kMethods[] = {
    {"table", updateBytes, always},
    {"slicing-by-8", updateSliced, always},
#ifdef QUIBBO_CRC_FOLDING
    {"carry-less multiply", updateFolded, canFold},
    {"carry-less multiply, 256-bit", updateFoldedWide, canFoldWide},
    {"carry-less multiply, 512-bit", updateFoldedWidest, canFoldWidest},
#endif
#ifdef QUIBBO_CRC_INSTRUCTIONS
    {"CRC32 instructions", updateInstructions, hasCrcInstructions},
#endif
};

const CrcMethod& fastestMethod() {
  for (size_t i = std::size(kMethods); i-- > 1;)
    if (kMethods[i].supported()) return kMethods[i];
  return kMethods[0];
}

}  // namespace

std::span<const CrcMethod> crc32Methods() { return kMethods; }

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
  static const auto update = fastestMethod().update;
  return update(crc, data, length);
}

uint32_t frameCrc32(const uint16_t* frame) {
  constexpr size_t kBytes = kShownWidth * kShownHeight * 2;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Little-endian pixels: the frame's memory is its bytes.
  return crc32Update(0, reinterpret_cast<const uint8_t*>(frame), kBytes);
#else
  uint32_t crc = 0;
  uint8_t row[kShownWidth * 2];
  for (size_t start = 0; start < kBytes / 2; start += kShownWidth) {
    for (size_t x = 0; x < kShownWidth; ++x) {
      row[2 * x] = static_cast<uint8_t>(frame[start + x]);
      row[2 * x + 1] = static_cast<uint8_t>(frame[start + x] >> 8);
    }
    crc = crc32Update(crc, row, sizeof row);
  }
  return crc;
#endif
}
