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
void copyLines(PixelPair* target, const PixelPair* source, int lines) {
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

void copyPixels(uint16_t* target, const uint16_t* source, int count) {
  if (count <= 0) return;
  const auto targetAddress = reinterpret_cast<uintptr_t>(target);
  const auto sourceAddress = reinterpret_cast<uintptr_t>(source);
  if (((targetAddress ^ sourceAddress) & 3) != 0) {
    std::memcpy(target, source, static_cast<size_t>(count) * sizeof(uint16_t));
    return;
  }
  if ((targetAddress & 2) != 0) {  // to a word boundary
    *target++ = *source++;
    --count;
  }
  auto* targetWords = reinterpret_cast<PixelPair*>(target);
  const auto* sourceWords = reinterpret_cast<const PixelPair*>(source);
  const int words = count / 2;
  const int lines = words / kLineWords;
  copyLines(targetWords, sourceWords, lines);
  for (int i = lines * kLineWords; i < words; ++i) targetWords[i] = sourceWords[i];
  if (count & 1) target[count - 1] = source[count - 1];
}
