#include "platform/pixel_copy.h"

#include <cstring>

namespace {

constexpr int kLineWords = 8;  // one 32-byte cache line

// A word that may alias the pixels it is read from and written to.
typedef uint32_t __attribute__((may_alias)) PixelPair;

// Copies lines of 8 words, each with one LDM and one STM of 8 registers: the
// ARM920T fills a line per LDM and its write buffer drains the STM as one
// burst into the open SDRAM row, where the C library's copy spends an LDR and
// an STR (and their address updates) per word. Two lines per turn of the loop.
inline void copyLines(PixelPair* target, const PixelPair* source, int lines) {
#if defined(__arm__) && !defined(__thumb__)
  asm volatile(
      "   subs  %2, %2, #2\n"
      "   blt   2f\n"
      "1: ldmia %1!, {r3-r10}\n"
      "   stmia %0!, {r3-r10}\n"
      "   ldmia %1!, {r3-r10}\n"
      "   stmia %0!, {r3-r10}\n"
      "   subs  %2, %2, #2\n"
      "   bge   1b\n"
      "2: adds  %2, %2, #2\n"  // 0 or 1 line left
      "   beq   3f\n"
      "   ldmia %1!, {r3-r10}\n"
      "   stmia %0!, {r3-r10}\n"
      "3:\n"
      : "+r"(target), "+r"(source), "+r"(lines)
      :
      : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
#else
  std::memcpy(target, source, static_cast<size_t>(lines) * kLineWords * sizeof(uint32_t));
#endif
}

}  // namespace

void copyPixelRows(uint16_t* target, int targetPitch, const uint16_t* source, int sourcePitch, int width, int rows) {
  if (width <= 0 || rows <= 0) return;
  const auto targetAddress = reinterpret_cast<uintptr_t>(target);
  const auto sourceAddress = reinterpret_cast<uintptr_t>(source);
  // Every row must agree with the first on its word alignment.
  if (((targetAddress ^ sourceAddress) & 3) != 0 || ((targetPitch | sourcePitch) & 1) != 0) {
    for (int row = 0; row < rows; ++row)
      std::memcpy(target + row * targetPitch, source + row * sourcePitch, static_cast<size_t>(width) * sizeof(uint16_t));
    return;
  }
  const int lead = (targetAddress & 2) != 0 ? 1 : 0;  // a pixel to a word boundary
  const int words = (width - lead) / 2;
  const int lines = words / kLineWords;
  const bool trail = ((width - lead) & 1) != 0;
  for (int row = 0; row < rows; ++row, target += targetPitch, source += sourcePitch) {
    if (lead) target[0] = source[0];
    auto* targetWords = reinterpret_cast<PixelPair*>(target + lead);
    const auto* sourceWords = reinterpret_cast<const PixelPair*>(source + lead);
    copyLines(targetWords, sourceWords, lines);
    for (int i = lines * kLineWords; i < words; ++i) targetWords[i] = sourceWords[i];
    if (trail) target[width - 1] = source[width - 1];
  }
}

void copyPixels(uint16_t* target, const uint16_t* source, int count) { copyPixelRows(target, 0, source, 0, count, 1); }
