// The C library's system layer on the console: every call the game and the C
// library make, as old-ABI system calls (see oabi.h). The C library is built
// for no particular system, so its flag and error numbers differ from the
// kernel's in places; they are translated here.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "platform/device/oabi.h"

namespace {

// Kernel error numbers above 34 that the C library numbers differently.
struct ErrorNumber {
  int kernel;
  int library;
};
constexpr ErrorNumber kErrorNumbers[] = {
    {35, EDEADLK}, {36, ENAMETOOLONG}, {37, ENOLCK},  {38, ENOSYS},
    {39, ENOTEMPTY}, {40, ELOOP},      {75, EOVERFLOW}, {95, EOPNOTSUPP},
    {110, ETIMEDOUT},
};
constexpr int kLastSharedErrorNumber = 34;  // 1..34 mean the same on both sides

int libraryError(int kernelError) {
  if (kernelError <= kLastSharedErrorNumber) return kernelError;
  for (const auto& e : kErrorNumbers)
    if (e.kernel == kernelError) return e.library;
  return EIO;
}

// A system call's result as the C library reports it: -1 and errno on failure.
long settle(long result) {
  if (!oabi::failed(result)) return result;
  errno = libraryError(static_cast<int>(-result));
  return -1;
}

struct OpenFlag {
  int library;
  int kernel;
};
constexpr OpenFlag kOpenFlags[] = {
    {O_CREAT, oabi::kOpenCreate},       {O_EXCL, oabi::kOpenExclusive},
    {O_NOCTTY, oabi::kOpenNoControllingTty}, {O_TRUNC, oabi::kOpenTruncate},
    {O_APPEND, oabi::kOpenAppend},      {O_NONBLOCK, oabi::kOpenNonBlocking},
    {O_SYNC, oabi::kOpenSync},          {O_NOFOLLOW, oabi::kOpenNoFollow},
};

int kernelOpenFlags(int flags) {
  int kernel = flags & O_ACCMODE;  // 0, 1, 2 on both sides
  for (const auto& f : kOpenFlags)
    if (flags & f.library) kernel |= f.kernel;
  return kernel;
}

long kernelPointer(const void* p) { return static_cast<long>(reinterpret_cast<uintptr_t>(p)); }

// The program break: where the heap ends now.
uintptr_t programBreak = 0;

// The kernel's stat64 as the C library's struct stat.
int fromKernelStat(const oabi::Stat64& k, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = static_cast<dev_t>(k.device);
  st->st_ino = static_cast<ino_t>(k.inode);
  st->st_mode = k.mode;
  st->st_nlink = static_cast<nlink_t>(k.links);
  st->st_uid = static_cast<uid_t>(k.uid);
  st->st_gid = static_cast<gid_t>(k.gid);
  st->st_rdev = static_cast<dev_t>(k.specialDevice);
  if (k.size > 0x7FFFFFFF) {  // off_t has 32 bits here
    errno = EOVERFLOW;
    return -1;
  }
  st->st_size = static_cast<off_t>(k.size);
  st->st_blksize = static_cast<blksize_t>(k.blockSize);
  st->st_blocks = static_cast<blkcnt_t>(k.blocks);
  st->st_atim = {static_cast<time_t>(k.accessSeconds), static_cast<long>(k.accessNanoseconds)};
  st->st_mtim = {static_cast<time_t>(k.modifySeconds), static_cast<long>(k.modifyNanoseconds)};
  st->st_ctim = {static_cast<time_t>(k.changeSeconds), static_cast<long>(k.changeNanoseconds)};
  return 0;
}

constexpr size_t kTerminalAttributesBytes = 36;  // the kernel's struct termios

}  // namespace

extern "C" {

int _open(const char* path, int flags, int mode) {
  return static_cast<int>(
      settle(oabi::call<oabi::kOpen>(kernelPointer(path), kernelOpenFlags(flags), mode)));
}

int _close(int fd) { return static_cast<int>(settle(oabi::call<oabi::kClose>(fd))); }

int _read(int fd, void* data, size_t length) {
  return static_cast<int>(
      settle(oabi::call<oabi::kRead>(fd, kernelPointer(data), static_cast<long>(length))));
}

int _write(int fd, const void* data, size_t length) {
  return static_cast<int>(
      settle(oabi::call<oabi::kWrite>(fd, kernelPointer(data), static_cast<long>(length))));
}

off_t _lseek(int fd, off_t offset, int whence) {
  return static_cast<off_t>(settle(oabi::call<oabi::kLseek>(fd, offset, whence)));
}

int _fstat(int fd, struct stat* st) {
  oabi::Stat64 k;
  std::memset(&k, 0, sizeof k);
  if (settle(oabi::call<oabi::kFstat64>(fd, kernelPointer(&k))) < 0) return -1;
  return fromKernelStat(k, st);
}

int _stat(const char* path, struct stat* st) {
  oabi::Stat64 k;
  std::memset(&k, 0, sizeof k);
  if (settle(oabi::call<oabi::kStat64>(kernelPointer(path), kernelPointer(&k))) < 0) return -1;
  return fromKernelStat(k, st);
}

int lstat(const char* path, struct stat* st) {
  oabi::Stat64 k;
  std::memset(&k, 0, sizeof k);
  if (settle(oabi::call<oabi::kLstat64>(kernelPointer(path), kernelPointer(&k))) < 0) return -1;
  return fromKernelStat(k, st);
}

// A terminal answers the request for its attributes; nothing else does.
int _isatty(int fd) {
  uint32_t attributes[(kTerminalAttributesBytes + 3) / 4 + 4];
  long result = oabi::call<oabi::kIoctl>(fd, TCGETS, kernelPointer(attributes));
  if (!oabi::failed(result)) return 1;
  errno = libraryError(static_cast<int>(-result));
  return 0;
}

void* _sbrk(ptrdiff_t increment) {
  if (programBreak == 0) programBreak = static_cast<uintptr_t>(oabi::call<oabi::kBrk>(0));
  uintptr_t old = programBreak;
  uintptr_t wanted = old + static_cast<uintptr_t>(increment);
  // The kernel answers with the new break, or the old one if it refused.
  uintptr_t now = static_cast<uintptr_t>(oabi::call<oabi::kBrk>(static_cast<long>(wanted)));
  if (now != wanted) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  programBreak = now;
  return reinterpret_cast<void*>(old);
}

[[noreturn]] void _exit(int status) {
  for (;;) oabi::call<oabi::kExit>(status);
}

int _unlink(const char* path) {
  return static_cast<int>(settle(oabi::call<oabi::kUnlink>(kernelPointer(path))));
}

// abort() and raise() end here: the process ends as a fatal signal would,
// with the status a shell reports for it.
int _getpid() { return 1; }
int _kill(int, int signal) { _exit(128 + signal); }

int _gettimeofday(struct timeval* tv, void*) {
  oabi::KernelTime k = {0, 0};
  if (settle(oabi::call<oabi::kGettimeofday>(kernelPointer(&k), 0)) < 0) return -1;
  if (tv) {
    tv->tv_sec = k.seconds;
    tv->tv_usec = k.fraction;
  }
  return 0;
}

// POSIX calls the C library declares but leaves to the system.

// The C library's own execve would bring fork and wait along.
int execve(const char* path, char* const argv[], char* const envp[]) {
  return static_cast<int>(settle(
      oabi::call<oabi::kExecve>(kernelPointer(path), kernelPointer(argv), kernelPointer(envp))));
}

// The C library's own rename links and unlinks; the kernel's is atomic, which
// the score file relies on.
int rename(const char* from, const char* to) {
  return static_cast<int>(settle(oabi::call<oabi::kRename>(kernelPointer(from), kernelPointer(to))));
}

// Creating a file only where its name is free (the replays' rounds).
int link(const char* from, const char* to) {
  return static_cast<int>(settle(oabi::call<oabi::kLink>(kernelPointer(from), kernelPointer(to))));
}

unsigned alarm(unsigned seconds) { return static_cast<unsigned>(oabi::call<oabi::kAlarm>(seconds)); }

int chdir(const char* path) {
  return static_cast<int>(settle(oabi::call<oabi::kChdir>(kernelPointer(path))));
}

int mkdir(const char* path, mode_t mode) {
  return static_cast<int>(settle(oabi::call<oabi::kMkdir>(kernelPointer(path), static_cast<long>(mode))));
}

int rmdir(const char* path) { return static_cast<int>(settle(oabi::call<oabi::kRmdir>(kernelPointer(path)))); }

void sync() { oabi::call<oabi::kSync>(); }

int fsync(int fd) { return static_cast<int>(settle(oabi::call<oabi::kFsync>(fd))); }

int flock(int fd, int operation) { return static_cast<int>(settle(oabi::call<oabi::kFlock>(fd, operation))); }

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  oabi::KernelTime k = {static_cast<int32_t>(request->tv_sec), static_cast<int32_t>(request->tv_nsec)};
  oabi::KernelTime left = {0, 0};
  long result = settle(oabi::call<oabi::kNanosleep>(kernelPointer(&k), kernelPointer(&left)));
  if (result < 0 && remaining) {
    remaining->tv_sec = left.seconds;
    remaining->tv_nsec = left.fraction;
  }
  return static_cast<int>(result);
}

int usleep(useconds_t microseconds) {
  struct timespec t = {static_cast<time_t>(microseconds / 1000000),
                       static_cast<long>(microseconds % 1000000) * 1000};
  return nanosleep(&t, nullptr);
}

unsigned sleep(unsigned seconds) {
  struct timespec t = {static_cast<time_t>(seconds), 0};
  struct timespec left = {0, 0};
  return nanosleep(&t, &left) == 0 ? 0 : static_cast<unsigned>(left.tv_sec);
}

// Without a buffer (as glibc allows), the name goes into a new allocation.
char* getcwd(char* buffer, size_t size) {
  constexpr size_t kLongestPath = 4096;
  char* own = nullptr;
  if (!buffer) {
    size = size ? size : kLongestPath;
    buffer = own = static_cast<char*>(std::malloc(size));
    if (!own) return nullptr;
  }
  if (settle(oabi::call<oabi::kGetcwd>(kernelPointer(buffer), static_cast<long>(size))) < 0) {
    std::free(own);
    return nullptr;
  }
  return buffer;
}

int setpriority(int which, id_t who, int priority) {
  return static_cast<int>(settle(oabi::call<oabi::kSetpriority>(which, static_cast<long>(who), priority)));
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  return static_cast<int>(
      settle(oabi::call<oabi::kIoctl>(fd, static_cast<long>(request), kernelPointer(argument))));
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  // The old call takes its six arguments from memory. The offset is a 32-bit
  // physical address for "/dev/mem" (0xC0000000 and up): unsigned to the kernel.
  uint32_t arguments[6] = {
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)),
      static_cast<uint32_t>(length),
      static_cast<uint32_t>(protection),
      static_cast<uint32_t>(flags),
      static_cast<uint32_t>(fd),
      static_cast<uint32_t>(offset),
  };
  long result = oabi::call<oabi::kMmap>(kernelPointer(arguments));
  if (oabi::failed(result)) {
    errno = libraryError(static_cast<int>(-result));
    return MAP_FAILED;
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

int munmap(void* address, size_t length) {
  return static_cast<int>(
      settle(oabi::call<oabi::kMunmap>(kernelPointer(address), static_cast<long>(length))));
}

}  // extern "C"
