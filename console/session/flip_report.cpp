#include "console/session/flip_report.h"

namespace {

// Decimal digits of value at out, most significant first; returns the count.
size_t putDecimal(char* out, uint64_t value) {
  char reversed[20];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace

size_t formatHashLine(char* line, uint32_t flips, uint64_t microseconds, uint32_t crc) {
  size_t length = putDecimal(line, flips);
  line[length++] = ' ';
  length += putDecimal(line + length, microseconds);
  line[length++] = ' ';
  for (int shift = 28; shift >= 0; shift -= 4) line[length++] = "0123456789abcdef"[crc >> shift & 0xF];
  line[length++] = '\n';
  return length;
}
