// The few C library functions the decoder and libogg link against, for the
// co-processor, which has no C library. Built with loop-to-call rewriting off,
// so none of them turns into a call to itself.
#include <stddef.h>
#include <stdint.h>

// Word access to bytes of any type.
typedef uint32_t __attribute__((may_alias)) Word;

extern "C" {

void* memset(void* destination, int value, size_t bytes) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint8_t byte = static_cast<uint8_t>(value);
  for (; bytes && (reinterpret_cast<uintptr_t>(d) & 3); --bytes) *d++ = byte;
  uint32_t word = byte * 0x01010101u;
  for (; bytes >= 16; bytes -= 16, d += 16) {
    Word* w = reinterpret_cast<Word*>(d);
    w[0] = word;
    w[1] = word;
    w[2] = word;
    w[3] = word;
  }
  for (; bytes >= 4; bytes -= 4, d += 4) *reinterpret_cast<Word*>(d) = word;
  while (bytes--) *d++ = byte;
  return destination;
}

void* memcpy(void* destination, const void* source, size_t bytes) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // Whole words when both sides allow it: the shared memory is uncached.
  if (((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(s)) & 3) == 0) {
    for (; bytes >= 16; bytes -= 16, d += 16, s += 16) {
      const Word* from = reinterpret_cast<const Word*>(s);
      Word* to = reinterpret_cast<Word*>(d);
      Word a = from[0], b = from[1], c = from[2], e = from[3];
      to[0] = a;
      to[1] = b;
      to[2] = c;
      to[3] = e;
    }
    for (; bytes >= 4; bytes -= 4, d += 4, s += 4)
      *reinterpret_cast<Word*>(d) = *reinterpret_cast<const Word*>(s);
  }
  while (bytes--) *d++ = *s++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t bytes) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  if (d <= s || d >= s + bytes) {
    while (bytes--) *d++ = *s++;
  } else {
    while (bytes--) d[bytes] = s[bytes];
  }
  return destination;
}

int memcmp(const void* a, const void* b, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  for (; bytes; --bytes, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

void* memchr(const void* memory, int value, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(memory);
  for (; bytes; --bytes, ++p)
    if (*p == static_cast<uint8_t>(value)) return const_cast<uint8_t*>(p);
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

char* strcpy(char* destination, const char* source) {
  char* d = destination;
  while ((*d++ = *source++)) {
  }
  return destination;
}

char* strcat(char* destination, const char* source) {
  strcpy(destination + strlen(destination), source);
  return destination;
}

int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int abs(int value) { return value < 0 ? -value : value; }

long labs(long value) { return value < 0 ? -value : value; }

// errno, which the decoder clears and tests around each read (the memory
// stream never sets it).
int* __errno(void) {
  static int value;
  return &value;
}

}  // extern "C"
