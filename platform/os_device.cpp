// The console's side of the OS-call seam: the real system calls.
#include "platform/os.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace os {

int open(const char* path, int flags) { return ::open(path, flags); }
int close(int fd) { return ::close(fd); }
int ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
void* mmap(size_t length, int prot, int flags, int fd, uint32_t offset) {
  return ::mmap(nullptr, length, prot, flags, fd, static_cast<off_t>(offset));
}
int munmap(void* address, size_t length) { return ::munmap(address, length); }
ssize_t write(int fd, const void* data, size_t length) { return ::write(fd, data, length); }
int usleep(unsigned microseconds) { return ::usleep(microseconds); }
int setpriority(int which, int who, int priority) {
  return ::setpriority(static_cast<__priority_which_t>(which), static_cast<id_t>(who), priority);
}
void sync() { ::sync(); }
int chdir(const char* path) { return ::chdir(path); }
int execMenu(const char* path) { return ::execl(path, path, static_cast<char*>(nullptr)); }

}  // namespace os
