#pragma once
// SHA-256 (FIPS 180-4), the name a song is known by.
#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256Digest {
  uint8_t bytes[32];
};

Sha256Digest sha256(const uint8_t* data, size_t size);
// Lower-case hexadecimal, 64 digits.
std::string sha256Hex(const Sha256Digest& digest);
// The same into hex, with no allocation once it has room for 64 characters.
void sha256HexInto(const Sha256Digest& digest, std::string& hex);
