// Checks the console's system-call layer (start-up, old-ABI calls, the
// translations between the C library and the kernel) by using it: run under
// qemu-arm, which decodes old-ABI calls as the console's kernel does.
//   oabi_check SCRATCH_DIR     exits 0 when every check passed
// The last line on stdout comes from an atexit handler, so the caller can see
// that exit ran the handlers and flushed stdout.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "platform/os.h"

// The bare C library does not declare it; the system-call layer has it.
extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining);

namespace {

int failures = 0;

void check(bool ok, const char* what, int line) {
  if (ok) return;
  ++failures;
  std::printf("FAIL (line %d): %s (errno %d: %s)\n", line, what, errno, std::strerror(errno));
}
#define CHECK(expr) check((expr), #expr, __LINE__)

// Set by a static constructor: start-up must run them before main.
struct ConstructedAtStart {
  int value = 0;
  ConstructedAtStart() { value = 42; }
};
ConstructedAtStart constructedAtStart;

std::string readAll(const char* path) {
  std::string text;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return "<cannot open>";
  char buffer[64];
  int n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

off_t sizeOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

void checkProcess(int argc, char** argv) {
  CHECK(constructedAtStart.value == 42);
  CHECK(argc == 3 && std::strcmp(argv[2], "second argument") == 0);
  const char* marker = std::getenv("QUIBBO_OABI_CHECK");
  CHECK(marker && std::strcmp(marker, "environment seen") == 0);
}

// Open flags differ between the C library and the kernel: each must arrive.
void checkOpenFlags() {
  const char* path = "flags.txt";
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  CHECK(fd >= 0 && write(fd, "abc", 3) == 3 && close(fd) == 0);

  errno = 0;
  CHECK(open(path, O_WRONLY | O_CREAT | O_EXCL, 0644) == -1 && errno == EEXIST);

  fd = open(path, O_WRONLY | O_APPEND);
  CHECK(fd >= 0 && lseek(fd, 0, SEEK_SET) == 0 && write(fd, "def", 3) == 3 && close(fd) == 0);
  CHECK(readAll(path) == "abcdef");

  fd = open(path, O_RDWR | O_TRUNC);
  CHECK(fd >= 0 && sizeOf(fd) == 0 && close(fd) == 0);

  // The sound device is opened non-blocking; the host's record of the open
  // file shows the flag (04000 in octal on both sides).
  fd = open(path, O_RDONLY | O_NONBLOCK);
  CHECK(fd >= 0);
  std::string info = readAll(("/proc/self/fdinfo/" + std::to_string(fd)).c_str());
  size_t at = info.find("flags:");
  CHECK(at != std::string::npos && (std::strtoul(info.c_str() + at + 6, nullptr, 8) & 04000) != 0);
  CHECK(close(fd) == 0);
}

// fstat fills the C library's struct stat from the kernel's stat64, whose
// 64-bit size sits at the old ABI's offset.
void checkFiles() {
  const char* path = "sized.bin";
  const off_t size = 0x12345 + 1;
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  CHECK(fd >= 0);
  CHECK(lseek(fd, size - 1, SEEK_SET) == size - 1 && write(fd, "z", 1) == 1);
  struct stat st;
  CHECK(fstat(fd, &st) == 0);
  CHECK(S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600);
  CHECK(st.st_size == size && st.st_nlink == 1 && st.st_blksize > 0);
  CHECK(st.st_mtim.tv_sec > 1500000000);
  CHECK(lseek(fd, 0, SEEK_END) == size && lseek(fd, -1, SEEK_CUR) == size - 1);
  char c = 0;
  CHECK(read(fd, &c, 1) == 1 && c == 'z' && read(fd, &c, 1) == 0);
  CHECK(close(fd) == 0);

  int dir = open(".", O_RDONLY);
  CHECK(dir >= 0 && fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && close(dir) == 0);

  // The score file's checks: lstat and stat by name, O_NOFOLLOW, flock.
  struct stat opened, named, followed;
  fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  CHECK(fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode));
  CHECK(lstat(path, &named) == 0 && S_ISREG(named.st_mode) && named.st_ino == opened.st_ino && named.st_size == size);
  CHECK(stat(path, &followed) == 0 && followed.st_ino == opened.st_ino);
  CHECK(lstat(".", &named) == 0 && S_ISDIR(named.st_mode));
  // "link" -> sized.bin, made by the caller in the scratch directory.
  CHECK(lstat("link", &named) == 0 && S_ISLNK(named.st_mode));
  CHECK(stat("link", &followed) == 0 && followed.st_ino == opened.st_ino);
  errno = 0;
  CHECK(open("link", O_RDONLY | O_NOFOLLOW) == -1 && errno == ELOOP);
  int second = open(path, O_RDONLY);
  CHECK(fd >= 0 && second >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0);
  errno = 0;
  CHECK(flock(second, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK);
  CHECK(close(fd) == 0 && flock(second, LOCK_EX | LOCK_NB) == 0 && close(second) == 0);

  // stdio on top: buffered writes, reads, rename over an existing file.
  std::FILE* f = std::fopen("new.txt", "w");
  CHECK(f && std::fprintf(f, "%d %s\n", 7, "seven") > 0 && std::fclose(f) == 0);
  f = std::fopen("old.txt", "w");
  CHECK(f && std::fputs("old\n", f) >= 0 && std::fclose(f) == 0);
  CHECK(std::rename("new.txt", "old.txt") == 0);
  CHECK(readAll("old.txt") == "7 seven\n" && readAll("new.txt") == "<cannot open>");
  CHECK(std::remove("old.txt") == 0 && open("old.txt", O_RDONLY) == -1 && errno == ENOENT);
  f = std::fopen(path, "rb");
  CHECK(f && std::fseek(f, -1, SEEK_END) == 0 && std::fgetc(f) == 'z' && std::fclose(f) == 0);

  errno = 0;
  CHECK(close(12345) == -1 && errno == EBADF);
}

// Kernel error numbers above 34 are numbered differently by the C library.
void checkErrorNumbers() {
  struct Case {
    const char* what;
    int (*call)();
    int expected;
  };
  static const std::string longName(300, 'n');
  const Case cases[] = {
      {"missing file", [] { return open("no/such/file", O_RDONLY); }, ENOENT},
      {"name too long", [] { return open(longName.c_str(), O_RDONLY); }, ENAMETOOLONG},
      {"not a terminal", [] {
         int fd = open("sized.bin", O_RDONLY);
         char attributes[64];
         int r = ioctl(fd, TCGETS, attributes);
         int saved = errno;
         close(fd);
         errno = saved;
         return r;
       }, ENOTTY},
      {"directory missing", [] { return chdir("no-such-directory"); }, ENOENT},
      {"mkdir existing", [] { return mkdir(".", 0755); }, EEXIST},
  };
  for (const Case& c : cases) {
    errno = 0;
    int result = c.call();
    if (result != -1 || errno != c.expected) {
      ++failures;
      std::printf("FAIL: %s gave %d, errno %d (%s); wanted errno %d\n", c.what, result, errno,
                  std::strerror(errno), c.expected);
    }
  }
  int fd = open("sized.bin", O_RDONLY);
  CHECK(fd >= 0 && isatty(fd) == 0 && close(fd) == 0);
}

void checkMemory() {
  // The heap grows through brk, well past its first page.
  const size_t big = 8 << 20;
  auto* block = static_cast<uint8_t*>(std::malloc(big));
  CHECK(block != nullptr);
  if (block) {
    for (size_t i = 0; i < big; i += 4096) block[i] = static_cast<uint8_t>(i >> 12);
    bool same = true;
    for (size_t i = 0; i < big; i += 4096) same = same && block[i] == static_cast<uint8_t>(i >> 12);
    CHECK(same);
    std::free(block);
  }
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back(std::string(100, static_cast<char>('a' + i % 26)));
  CHECK(many[999][0] == 'a' + 999 % 26);

  // A shared mapping of a file, at a page offset: writes reach the file.
  int fd = open("mapped.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  std::vector<char> zeros(8192, '0');
  CHECK(fd >= 0 && write(fd, zeros.data(), zeros.size()) == 8192);
  void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 4096);
  CHECK(p != MAP_FAILED);
  if (p != MAP_FAILED) {
    std::memcpy(p, "mapped", 6);
    CHECK(munmap(p, 4096) == 0);
  }
  char back[7] = {};
  CHECK(lseek(fd, 4096, SEEK_SET) == 4096 && read(fd, back, 6) == 6 && std::strcmp(back, "mapped") == 0);
  CHECK(lseek(fd, 0, SEEK_SET) == 0 && read(fd, back, 6) == 6 && std::strcmp(back, "000000") == 0);
  errno = 0;
  CHECK(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 100) == MAP_FAILED && errno == EINVAL);
  CHECK(close(fd) == 0);
}

// No timing is asserted: the calls must take their arguments and succeed.
void checkTime() {
  struct timespec t = {0, 1000000};
  CHECK(nanosleep(&t, nullptr) == 0);
  CHECK(usleep(1000) == 0 && os::usleep(1000) == 0);
  errno = 0;
  struct timespec bad = {0, 1000000000};
  CHECK(nanosleep(&bad, nullptr) == -1 && errno == EINVAL);
  struct timeval tv = {0, 0};
  CHECK(gettimeofday(&tv, nullptr) == 0 && tv.tv_sec > 1500000000 && tv.tv_usec >= 0 && tv.tv_usec < 1000000);
  CHECK(std::time(nullptr) > 1500000000);
}

// The device seam the game uses: priority, sync, directory change, the exec
// of the console's menu when it is missing.
void checkDeviceSeam(const char* scratch) {
  CHECK(os::setpriority(PRIO_PROCESS, 0, 5) == 0);
  os::sync();
  CHECK(os::chdir("/") == 0 && os::chdir(scratch) == 0 && readAll("sized.bin").size() == 0x12346);
  errno = 0;
  CHECK(os::execMenu("/no/such/menu/program") == -1 && errno == ENOENT);
  errno = 0;
  CHECK(os::open("no-such-device", O_RDWR) == -1 && errno == ENOENT);
}

void sayGoodbye() { std::printf("atexit handler ran\n"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::printf("usage: oabi_check SCRATCH_DIR 'second argument'\n");
    return 2;
  }
  std::atexit(sayGoodbye);
  checkProcess(argc, argv);
  checkOpenFlags();
  checkFiles();
  checkErrorNumbers();
  checkMemory();
  checkTime();
  checkDeviceSeam(argv[1]);
  std::printf("oabi check: %s\n", failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
