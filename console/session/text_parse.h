#pragma once
// Strict reading of numbers in input scripts and on the command line, and
// short printable quotes of bad text for error messages.
#include <cstdint>
#include <string>
#include <string_view>

// The whole text is a decimal number of at most 32 bits: digits only, no
// sign, no blanks, nothing after it.
bool parseDecimal32(std::string_view text, uint32_t& value);
// The same, or hexadecimal after "0x" or "0X".
bool parseDecimalOrHex32(std::string_view text, uint32_t& value);

// The text as an error message may quote it: at most 24 characters of it
// ("..." marks a cut), bytes outside printable ASCII as \xNN.
std::string printableExcerpt(std::string_view text);
