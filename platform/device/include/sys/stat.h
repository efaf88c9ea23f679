#pragma once
// The C library's <sys/stat.h>, plus lstat(), which it declares only for some
// systems; the system-call layer has it.
#include_next <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif
int lstat(const char* __restrict path, struct stat* __restrict buffer);
#ifdef __cplusplus
}
#endif
