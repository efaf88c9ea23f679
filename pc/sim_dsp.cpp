// A placeholder sound device: it takes every write and plays nothing.
#include "pc/sim_dsp.h"

void dspReset() {}
int dspOpen(int) { return 0; }
int dspIoctl(unsigned long, void*) { return 0; }
ssize_t dspWrite(const void*, size_t length) { return static_cast<ssize_t>(length); }
void dspClose() {}
