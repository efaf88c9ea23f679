#pragma once
// The simulated OSS sound device "/dev/dsp".
#include <cstddef>
#include <sys/types.h>

void dspReset();
int dspOpen(int flags);  // 0 on success, else -1 with errno
int dspIoctl(unsigned long request, void* arg);
ssize_t dspWrite(const void* data, size_t length);
void dspClose();
