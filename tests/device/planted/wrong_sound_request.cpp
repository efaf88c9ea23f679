// A fault planted in the console build's OS seam: the sound device is asked
// for its rate with a wrong request number.
#include <sys/soundcard.h>

extern "C" int __real__ZN2os5ioctlEimPv(int fd, unsigned long request, void* arg);

extern "C" int __wrap__ZN2os5ioctlEimPv(int fd, unsigned long request, void* arg) {
  constexpr unsigned long kWrongRequest = SNDCTL_DSP_SPEED + 0x20;
  return __real__ZN2os5ioctlEimPv(fd, request == SNDCTL_DSP_SPEED ? kWrongRequest : request, arg);
}
