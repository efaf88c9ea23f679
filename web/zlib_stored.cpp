// CRC-32 and a stored-block zlib stream; see include/zlib.h.
#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;  // reflected CRC-32 (IEEE 802.3)
constexpr uLong kStoredBlockMax = 65535;           // a stored block's length field is 16 bits
constexpr uint32_t kAdlerModulus = 65521;

// crcTable[n] = n shifted through the polynomial eight times.
struct CrcTable {
  uint32_t entry[256];
  constexpr CrcTable() : entry() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};
constexpr CrcTable crcTable;

uint32_t adler32(const Bytef* data, uLong length) {
  uint32_t a = 1, b = 0;
  for (uLong i = 0; i < length; ++i) {
    a = (a + data[i]) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  return b << 16 | a;
}

}  // namespace

extern "C" uLong crc32(uLong crc, const Bytef* data, uInt length) {
  if (!data) return 0;
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  for (uInt i = 0; i < length; ++i) c = crcTable.entry[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

extern "C" uLong compressBound(uLong sourceLength) {
  uLong blocks = sourceLength / kStoredBlockMax + 1;
  return 2 + blocks * 5 + sourceLength + 4;  // header, block headers, data, Adler-32
}

extern "C" int compress2(Bytef* dest, uLongf* destLength, const Bytef* source, uLong sourceLength,
                         int) {
  if (*destLength < compressBound(sourceLength)) return Z_BUF_ERROR;
  Bytef* out = dest;
  *out++ = 0x78;  // deflate, 32 KiB window
  *out++ = 0x01;  // no dictionary; (0x78 << 8 | 0x01) is a multiple of 31
  uLong left = sourceLength;
  do {
    uLong n = left < kStoredBlockMax ? left : kStoredBlockMax;
    left -= n;
    *out++ = left == 0 ? 1 : 0;  // final-block bit, type 00 (stored)
    *out++ = static_cast<Bytef>(n);
    *out++ = static_cast<Bytef>(n >> 8);
    *out++ = static_cast<Bytef>(~n);
    *out++ = static_cast<Bytef>(~n >> 8);
    std::memcpy(out, source, n);
    out += n;
    source += n;
  } while (left > 0);
  uint32_t check = adler32(source - sourceLength, sourceLength);
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<Bytef>(check >> shift);
  *destLength = static_cast<uLongf>(out - dest);
  return Z_OK;
}
