#pragma once
// The few zlib calls the simulated console uses (frame checksums and PNG
// pictures), for the browser build, which has no zlib: CRC-32 as zlib computes
// it, and a zlib stream of stored (uncompressed) blocks, which every inflater
// reads. Pictures are larger than with zlib; checksums are identical.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef unsigned long uLongf;

#define Z_OK 0
#define Z_BUF_ERROR (-5)

uLong crc32(uLong crc, const Bytef* data, uInt length);
uLong compressBound(uLong sourceLength);
// level is accepted and ignored: blocks are always stored.
int compress2(Bytef* dest, uLongf* destLength, const Bytef* source, uLong sourceLength, int level);

#ifdef __cplusplus
}
#endif
