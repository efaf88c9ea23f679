// The console's side of the OS-call seam: the real system calls.
#include "platform/os.h"

#include <fcntl.h>
#include <new>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

extern char** environ;

namespace os {

int open(const char* path, int flags) { return ::open(path, flags); }
int close(int fd) { return ::close(fd); }
int ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
void* mmap(size_t length, int prot, int flags, int fd, uint32_t offset) {
  // The kernel takes the offset as an unsigned 32-bit value.
  return ::mmap(nullptr, length, prot, flags, fd, static_cast<off_t>(offset));
}
int munmap(void* address, size_t length) { return ::munmap(address, length); }
ssize_t write(int fd, const void* data, size_t length) { return ::write(fd, data, length); }
int usleep(unsigned microseconds) { return ::usleep(microseconds); }
int setpriority(int which, int who, int priority) {
  return ::setpriority(which, static_cast<id_t>(who), priority);
}
void sync() { ::sync(); }
int chdir(const char* path) { return ::chdir(path); }
// execl(path, path, NULL): the menu gets its own name as its only argument.
int execMenu(const char* path) {
  char* const arguments[] = {const_cast<char*>(path), nullptr};
  return ::execve(path, arguments, environ);
}

void* allocate(size_t bytes) { return ::operator new(bytes, std::nothrow); }
void release(void* block) { ::operator delete(block); }

// Nobody reads the console's standard error during play.
void report(const char*) {}

}  // namespace os
