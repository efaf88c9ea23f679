#include "console/session/text_parse.h"

#include <cstdio>

namespace {

constexpr size_t kExcerptCharacters = 24;

int digitValue(char c, uint32_t base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<uint32_t>(v) < base ? v : -1;
}

bool parseDigits(std::string_view digits, uint32_t base, uint32_t& value) {
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (char c : digits) {
    const int d = digitValue(c, base);
    if (d < 0) return false;
    v = v * base + static_cast<uint32_t>(d);
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool parseDecimal32(std::string_view text, uint32_t& value) { return parseDigits(text, 10, value); }

bool parseDecimalOrHex32(std::string_view text, uint32_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return parseDigits(text.substr(2), 16, value);
  return parseDigits(text, 10, value);
}

std::string printableExcerpt(std::string_view text) {
  std::string quoted;
  const bool cut = text.size() > kExcerptCharacters;
  for (char c : text.substr(0, kExcerptCharacters)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\'' && c != '\\') {
      quoted += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      quoted += escaped;
    }
  }
  return cut ? quoted + "..." : quoted;
}
