#pragma once
// The OS-call seam: the system calls the game makes. On the console they are
// the real calls; on the PC every device path ("/dev/fb0", "/dev/fb1",
// "/dev/mem", "/dev/dsp") is served by the simulated console and no real
// device file is ever opened. Results and errno follow the POSIX calls.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace os {

int open(const char* path, int flags);
int close(int fd);
int ioctl(int fd, unsigned long request, void* arg);
// offset is a 32-bit physical address for "/dev/mem" (0xC0000000 does not fit
// a signed 32-bit off_t), hence unsigned.
void* mmap(size_t length, int prot, int flags, int fd, uint32_t offset);
int munmap(void* address, size_t length);
ssize_t write(int fd, const void* data, size_t length);
int usleep(unsigned microseconds);
int setpriority(int which, int who, int priority);
void sync();
int chdir(const char* path);
// execl(path, path, NULL): replaces the process; returns only on failure.
int execMenu(const char* path);
// Memory for the game's tables (null when there is none): the C++ heap on the
// console; on the PC the simulated console's own, which a saved state carries.
void* allocate(size_t bytes);
void release(void* block);
// A line for whoever runs the game (without its line end): standard error on
// the PC; the console has nobody reading it and stays silent.
void report(const char* line);

}  // namespace os
