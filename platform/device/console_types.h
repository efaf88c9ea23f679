// Read before every source of the console build (the toolchain file passes it
// with -include).
//
// The bare C library makes int32_t and uint32_t longs; the console's Linux C
// library (and the PC's) makes them ints. Both are 32 bits and are passed
// alike, but overloads, template deduction and printf formats tell them apart,
// so here they are ints too and the same sources mean the same on every build.
#undef __INT32_TYPE__
#define __INT32_TYPE__ int
#undef __UINT32_TYPE__
#define __UINT32_TYPE__ unsigned int
#undef __INT_LEAST32_TYPE__
#define __INT_LEAST32_TYPE__ int
#undef __UINT_LEAST32_TYPE__
#define __UINT_LEAST32_TYPE__ unsigned int
#undef __INT32_MAX__
#define __INT32_MAX__ 0x7fffffff
#undef __UINT32_MAX__
#define __UINT32_MAX__ 0xffffffffU
#undef __INT_LEAST32_MAX__
#define __INT_LEAST32_MAX__ 0x7fffffff
#undef __UINT_LEAST32_MAX__
#define __UINT_LEAST32_MAX__ 0xffffffffU
#undef __INT32_C
#define __INT32_C(c) c
#undef __UINT32_C
#define __UINT32_C(c) c##U

// As with g++ on Linux, the POSIX and GNU parts of the C library's headers are
// visible.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
