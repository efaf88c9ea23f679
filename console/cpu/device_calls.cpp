/*
 * Serves the emulated ARM program's software interrupts. serveSystemCall reads the swi word, picks
 * a handler by its number and puts the handler's result in r0. The handlers copy arguments and
 * data between the program's memory and host buffers, then call either the simulated device layer
 * (os::) or the host's own file calls. They share one DeviceProcess: the descriptor table, the
 * transfer buffer, the mappings and the break. Descriptor numbers the program sees are indexes
 * into that table, not the host's numbers. Calls on data files are also reported to the deviceData
 * functions, in the order the program makes them.
 */
#include "console/cpu/device_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "console/cpu/device_data_reads.h"
#include "console/cpu/device_process.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "console/machine/devices.h"
#include "platform/os.h"
#include "platform/register_map.h"

namespace {

// The transfer buffer in here is reused by read, write and folder listing, so its contents hold
// only until the next of those calls.
DeviceProcess& process = deviceProcess();

// Old-ABI system calls: swi 0x900000 + n, arguments in r0-r5, result in r0
// (-4095..-1: a negated error number; the console's numbers are the PC's).
constexpr uint32_t kSwiBase = 0x900000;
// The condition field in bits 28-31 is not part of the test, so a conditional swi matches as well.
constexpr uint32_t kSwiMask = 0x0F000000u;  // the swi encoding: bits 24-27 set

// Numbers are relative to kSwiBase. A number added here also needs a case in serveSystemCall,
// whose default stops the program.
enum Call : uint32_t {
  kExit = 1, kRead = 3, kWrite = 4, kOpen = 5, kClose = 6, kLink = 9, kUnlink = 10, kExecve = 11,
  kChdir = 12, kLseek = 19, kSync = 36, kRename = 38, kBrk = 45, kIoctl = 54, kGettimeofday = 78,
  kMmap = 90, kMunmap = 91, kSetpriority = 97, kFsync = 118, kFlock = 143, kNanosleep = 162, kGetcwd = 183,
  kStat64 = 195, kLstat64 = 196, kFstat64 = 197, kGetdents64 = 217,
};

// The kernel's open flags on ARM, where they differ from the PC's.
struct OpenFlag {
  uint32_t console;
  int host;
};
// The bits cannot be passed through as they are: octal 040000 asks for a directory on ARM but
// means O_DIRECT on an x86 PC. A console flag with no entry here is dropped by hostOpenFlags.
constexpr OpenFlag kOpenFlags[] = {
    {0100, O_CREAT}, {0200, O_EXCL}, {0400, O_NOCTTY}, {01000, O_TRUNC}, {02000, O_APPEND},
    {04000, O_NONBLOCK}, {010000, O_SYNC}, {040000, O_DIRECTORY}, {0100000, O_NOFOLLOW},
};
// Read-only is 0, write-only 1 and read-write 2 on both sides, so these two bits are copied
// without the table.
constexpr uint32_t kOpenAccessMask = 3;

// The kernel's struct stat64 under the old ABI (96 bytes, 64-bit fields on
// 4-byte boundaries) and struct fb_fix_screeninfo on ARM (68 bytes, longs of 32 bits).
constexpr uint32_t kStat64Bytes = 96;
constexpr uint32_t kFixScreenInfoBytes = 68;
// Bounds callIoctl's stack buffer. The size field of a request number has 14 bits and could
// otherwise ask for up to 16383 bytes.
constexpr uint32_t kLongestIoctlArgument = 256;
constexpr uint32_t kLongestTransfer = 1u << 20;  // a read or write moves at most this much at once

int32_t negated(int error) { return -error; }

// Plain files: a bare name in the data directory, never a path to elsewhere
// (the program is outside input: it reaches nothing but its own folder).
bool plainName(const std::string& path, std::string& name) {
  // One leading "./" is taken off: "./save" becomes "save", while "././save" becomes "./save" and
  // is refused for its slash. The name is set even when the answer is false, so callers use it
  // only on true.
  name = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
         process.inDataDirectory;
}

// The players' songs: "songs/NAME" for a plain NAME in the data directory's
// songs folder, which is read only and never reached through a link.
const char* const kSongFolder = "songs";

bool songFileName(const std::string& path, std::string& name) {
  const std::string prefix = std::string(kSongFolder) + "/";
  // "songs/a" gives "a", and "songs/a/b" is refused for its second slash. "songs" alone does not
  // match here; it passes as a plain name, which is how the folder itself gets opened for listing.
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  name = path.substr(prefix.size());
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
         process.inDataDirectory;
}

// O_NOFOLLOW makes the open fail if the folder is itself a link. The caller owns the descriptor
// and closes it; looking names up relative to it keeps them in the folder that was checked.
int openSongFolder() { return ::open(kSongFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Hands out the lowest free number, as the kernel does. On -1 the table is full and the caller
// still owns the host descriptor, so it has to close it.
int newDescriptor(Descriptor kind, int host) {
  for (int fd = 0; fd < kMostDescriptors; ++fd) {
    if (process.files[fd].kind == Descriptor::Free) {
      process.files[fd] = {kind, host};
      return fd;
    }
  }
  return -1;
}

// The descriptor is unsigned, so a program's -1 arrives as 0xFFFFFFFF and fails the range test.
// Null means the caller answers EBADF.
OpenFile* openFile(uint32_t fd) {
  if (fd >= kMostDescriptors || process.files[fd].kind == Descriptor::Free) return nullptr;
  return &process.files[fd];
}

int hostOpenFlags(uint32_t flags) {
  int host = static_cast<int>(flags & kOpenAccessMask);
  for (const OpenFlag& f : kOpenFlags)
    if (flags & f.console) host |= f.host;
  return host;
}

int32_t callOpen(uint32_t pathAddress, uint32_t flags, uint32_t mode) {
  std::string path, name;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  // Device paths are taken first, since their slashes would make plainName refuse them. Their host
  // number belongs to the simulated layer and must go back through os::close, not ::close.
  if (isSimulatedDevice(path.c_str())) {
    const int host = os::open(path.c_str(), hostOpenFlags(flags));
    if (host < 0) return negated(errno);
    const int fd = newDescriptor(Descriptor::Device, host);
    if (fd < 0) os::close(host);
    return fd < 0 ? negated(EMFILE) : fd;
  }
  int host = -1;
  // True for read-only opens alone; a file opened for reading and writing is not watched as a data
  // read.
  const bool forReading = (flags & kOpenAccessMask) == 0;
  std::string read;  // the name as the game's reads name it
  if (songFileName(path, name)) {
    read = path;
    constexpr uint32_t kWritingFlags = kOpenAccessMask | 0100 | 01000 | 02000;  // access, create, truncate, append
    // Refused before the folder is touched. Octal 0100, 01000 and 02000 are the console's create,
    // truncate and append bits, so a read-only open that would create or truncate is refused too.
    if (flags & kWritingFlags) return negated(EACCES);
    const int folder = openSongFolder();
    if (folder < 0) return negated(errno);
    host = ::openat(folder, name.c_str(), hostOpenFlags(flags) | O_NOFOLLOW | O_CLOEXEC);
    // Closing the folder may change errno, so the result of openat is kept and put back for the
    // common failure path below.
    const int error = errno;
    ::close(folder);
    errno = error;
  } else if (plainName(path, name)) {
    read = name;
    // The mask keeps the nine permission bits and drops set-user, set-group and sticky. With
    // O_NOFOLLOW a link by that name fails with ELOOP instead of leading out of the folder.
    host = ::open(name.c_str(), hostOpenFlags(flags) | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  } else {
    return negated(path.compare(0, 5, "/dev/") == 0 ? ENODEV : EACCES);
  }
  if (host < 0) {
    // Saved before the report, which may make calls of its own that change errno.
    const int error = errno;
    deviceDataOpenFailed(read, error);
    return negated(error);
  }
  const int fd = newDescriptor(Descriptor::File, host);
  if (fd < 0) ::close(host);
  else deviceDataOpened(fd, read, forReading);
  return fd < 0 ? negated(EMFILE) : fd;
}

int32_t callClose(uint32_t fd) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  int result = 0;
  // Must come before the slot is cleared and its number can be given out again: this is where the
  // bytes gathered under the number are delivered.
  if (file->kind == Descriptor::File) deviceDataClosed(static_cast<int>(fd));
  if (file->kind == Descriptor::Device) result = os::close(file->host);
  else if (file->kind == Descriptor::File) result = ::close(file->host);
  *file = {};
  // The slot is free by now even when the host's close failed, so the program cannot retry with
  // the same number. A terminal has no host descriptor to close and yields 0.
  return result < 0 ? negated(errno) : 0;
}

int32_t callRead(uint32_t fd, uint32_t data, uint32_t length) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return 0;  // nothing to read on a terminal or a device here
  // A longer request is cut to 1 MB and the smaller count returned, an ordinary partial read that
  // the program continues with another call.
  length = std::min(length, kLongestTransfer);
  process.transfer.resize(length);
  const ssize_t got = ::read(file->host, process.transfer.data(), length);
  if (got < 0) return negated(errno);
  // The bytes are recorded after this succeeds, so the watcher's copy holds what actually reached
  // the program.
  if (!writeMemory(data, process.transfer.data(), static_cast<uint32_t>(got))) return negated(EFAULT);
  deviceDataRead(static_cast<int>(fd), process.transfer.data(), static_cast<uint32_t>(got));
  return static_cast<int32_t>(got);
}

int32_t callWrite(uint32_t fd, uint32_t data, uint32_t length) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  length = std::min(length, kLongestTransfer);
  process.transfer.resize(length);
  // The whole block is copied in before anything is written, so a bad address leaves the file or
  // device untouched.
  if (!readMemory(data, process.transfer.data(), length)) return negated(EFAULT);
  ssize_t put = 0;
  if (file->kind == Descriptor::Terminal) {
    put = static_cast<ssize_t>(std::fwrite(process.transfer.data(), 1, length, stderr));
  } else if (file->kind == Descriptor::Device) {
    put = os::write(file->host, process.transfer.data(), length);
  } else {
    put = ::write(file->host, process.transfer.data(), length);
  }
  return put < 0 ? negated(errno) : static_cast<int32_t>(put);
}

int32_t callLseek(uint32_t fd, uint32_t offset, uint32_t whence) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(ESPIPE);
  // The offset is signed: 0xFFFFFFF0 from the program is -16, and the cast to int32_t lets it
  // widen to a negative off_t.
  const off_t at = ::lseek(file->host, static_cast<int32_t>(offset), static_cast<int>(whence));
  if (at < 0) return negated(errno);
  deviceDataSeeked(static_cast<int>(fd), whence, at);
  // The result register has 32 bits and negative values stand for errors, so a position above
  // 0x7FFFFFFF is answered with EOVERFLOW.
  return at > 0x7FFFFFFF ? negated(EOVERFLOW) : static_cast<int32_t>(at);
}

// memcpy allows fields at addresses not aligned for their type, such as the 64-bit size at offset
// 44. It keeps the host's byte order, so the layouts rely on a little-endian host.
void put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
void put64(uint8_t* at, uint64_t value) { std::memcpy(at, &value, 8); }

int32_t writeStat(const struct stat& st, uint32_t out) {
  // Zeroed first so that the gaps between fields, such as bytes 8-11, reach the program as zeros
  // and not as leftovers of the host's stack.
  uint8_t k[kStat64Bytes] = {};
  put64(k + 0, st.st_dev);
  put32(k + 12, static_cast<uint32_t>(st.st_ino));
  put32(k + 16, st.st_mode);
  put32(k + 20, static_cast<uint32_t>(st.st_nlink));
  put32(k + 24, st.st_uid);
  put32(k + 28, st.st_gid);
  put64(k + 32, st.st_rdev);
  put64(k + 44, static_cast<uint64_t>(st.st_size));
  put32(k + 52, static_cast<uint32_t>(st.st_blksize));
  put64(k + 56, static_cast<uint64_t>(st.st_blocks));
  put32(k + 64, static_cast<uint32_t>(st.st_atim.tv_sec));
  put32(k + 68, static_cast<uint32_t>(st.st_atim.tv_nsec));
  put32(k + 72, static_cast<uint32_t>(st.st_mtim.tv_sec));
  put32(k + 76, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  put32(k + 80, static_cast<uint32_t>(st.st_ctim.tv_sec));
  put32(k + 84, static_cast<uint32_t>(st.st_ctim.tv_nsec));
  // The inode is stored twice: its low 32 bits at offset 12 and the full number here.
  put64(k + 88, st.st_ino);
  return writeMemory(out, k, sizeof k) ? 0 : negated(EFAULT);
}

// Serves both stat and lstat. Links are not followed in either, so a link shows its own mode and
// does not count as a regular file in the report.
int32_t callStat(uint32_t pathAddress, uint32_t out) {
  std::string path, name;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  struct stat st;
  if (songFileName(path, name)) {
    const int folder = openSongFolder();
    if (folder < 0) return negated(errno);
    const int result = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int error = errno;
    ::close(folder);
    deviceDataLookedUp(path, result < 0 ? error : 0, result < 0 ? 0 : st.st_mode);
    if (result < 0) return negated(error);
    return writeStat(st, out);
  }
  // A name outside the data directory looks absent here, where opening it answers EACCES or
  // ENODEV. It is not reported as a look-up.
  if (!plainName(path, name)) return negated(ENOENT);
  const int result = ::lstat(name.c_str(), &st);
  const int error = errno;
  deviceDataLookedUp(name, result < 0 ? error : 0, result < 0 ? 0 : st.st_mode);
  if (result < 0) return negated(error);
  return writeStat(st, out);
}

int32_t callFstat(uint32_t fd, uint32_t out) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  struct stat st;
  std::memset(&st, 0, sizeof st);
  if (file->kind == Descriptor::File) {
    if (::fstat(file->host, &st) < 0) return negated(errno);
    deviceDataStatted(static_cast<int>(fd), st.st_mode);
  } else {
    // Terminals and devices look like character devices readable and writable by all, with the
    // remaining fields zero.
    st.st_mode = S_IFCHR | 0666;
  }
  return writeStat(st, out);
}

// A folder's entries (the songs folder's): struct linux_dirent64 is laid out
// alike on the PC and the console.
int32_t callGetdents64(uint32_t fd, uint32_t out, uint32_t length) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(ENOTDIR);
  length = std::min(length, kLongestTransfer);
  process.transfer.resize(length);
  // The records are passed on unparsed. A count of 0 marks the end of the listing, so the program
  // calls again until it gets that.
  const long got = ::syscall(SYS_getdents64, file->host, process.transfer.data(), length);
  if (got < 0) return negated(errno);
  if (!writeMemory(out, process.transfer.data(), static_cast<uint32_t>(got))) return negated(EFAULT);
  deviceDataListed(static_cast<int>(fd), process.transfer.data(), static_cast<uint32_t>(got));
  return static_cast<int32_t>(got);
}

// Two names of the data directory: rename or link.
int32_t callTwoNames(uint32_t fromAddress, uint32_t toAddress, int (*call)(const char*, const char*)) {
  std::string from, to, fromName, toName;
  if (!readString(fromAddress, from) || !readString(toAddress, to)) return negated(EFAULT);
  // Both names are checked before the call, so nothing changes if either is refused. Names under
  // songs/ contain a slash and fail here, which keeps that folder read only.
  if (!plainName(from, fromName) || !plainName(to, toName)) return negated(EACCES);
  return call(fromName.c_str(), toName.c_str()) < 0 ? negated(errno) : 0;
}

int32_t callUnlink(uint32_t pathAddress) {
  std::string path, name;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  if (!plainName(path, name)) return negated(EACCES);
  return ::unlink(name.c_str()) < 0 ? negated(errno) : 0;
}

int32_t callFsync(uint32_t fd) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(EINVAL);
  return ::fsync(file->host) < 0 ? negated(errno) : 0;
}

int32_t callFlock(uint32_t fd, uint32_t operation) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::File) return negated(EINVAL);
  return ::flock(file->host, static_cast<int>(operation)) < 0 ? negated(errno) : 0;  // LOCK_* are the same values
}

int32_t callChdir(uint32_t pathAddress) {
  std::string path;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  os::chdir(path.c_str());
  // Exactly "." sets the flag. After a change to another path, even "./", plain names and song
  // names are refused until the program changes to "." again.
  process.inDataDirectory = path == ".";
  return 0;
}

// The menu takes over: the console powers off, as the PC build's exec does.
int32_t callExecve(uint32_t pathAddress) {
  std::string path;
  if (!readString(pathAddress, path)) return negated(EFAULT);
  os::execMenu(path.c_str());
  // Reached if execMenu comes back; the program then sees a failed exec.
  return negated(ENOEXEC);
}

int32_t callGetcwd(uint32_t out, uint32_t size) {
  static const char kWorkingDirectory[] = "/mnt/sd/quibbo";  // where the menu starts the game from
  // The size counts the terminating zero: 14 characters make 15 bytes, so a buffer of 14 gets
  // ERANGE. The result is that same 15, as the kernel's call returns a length and not a pointer.
  if (size < sizeof kWorkingDirectory) return negated(ERANGE);
  return writeMemory(out, kWorkingDirectory, sizeof kWorkingDirectory) ? static_cast<int32_t>(sizeof kWorkingDirectory)
                                                                       : negated(EFAULT);
}

// The break moves within kMostHeapBytes of the program's end; the answer is
// the break after the call, unchanged if it was refused.
uint32_t callBrk(uint32_t wanted) {
  // brk(0), the usual way to ask for the current break, lies below breakStart and is answered
  // here. The order matters: the subtraction cannot wrap once wanted is known to be at least
  // breakStart.
  if (wanted < process.breakStart || wanted - process.breakStart > kMostHeapBytes) return process.breakNow;
  const uint32_t mappedEnd = static_cast<uint32_t>(pageUp(wanted));
  // Mapped pages are kept when the break moves down, so breakMapped only grows and a later rise
  // within it needs no new mapping.
  if (mappedEnd > process.breakMapped) {
    if (emulator().mem_map(process.uc, process.breakMapped, mappedEnd - process.breakMapped, UC_PROT_READ | UC_PROT_WRITE) !=
        UC_ERR_OK)
      return process.breakNow;
    process.breakMapped = mappedEnd;
  }
  // Memory given back and taken again reads as zero, as fresh pages do.
  if (wanted > process.breakNow) {
    // Moving the break from 0x5000 to 0x4800 and back to 0x5000 clears the 0x800 bytes in between,
    // which may still hold old data because their pages stayed mapped.
    std::vector<uint8_t> zeros(wanted - process.breakNow, 0);
    writeMemory(process.breakNow, zeros.data(), static_cast<uint32_t>(zeros.size()));
  }
  process.breakNow = wanted;
  return wanted;
}

// Translates the three access bits; other bits of prot are ignored.
int unicornProtection(uint32_t prot) {
  int p = 0;
  if (prot & PROT_READ) p |= UC_PROT_READ;
  if (prot & PROT_WRITE) p |= UC_PROT_WRITE;
  if (prot & PROT_EXEC) p |= UC_PROT_EXEC;
  return p;
}

uint64_t onRegisterRead(uc_engine*, uint64_t offset, unsigned size, void*) {
  const HostCall call;
  if (process.timing) process.timing->cost.registerAccess();
  const uint32_t at = static_cast<uint32_t>(offset);
  // The offset counts from the start of the mapping, so it serves directly as the register's
  // offset in the block. The access width is passed on, not split into bytes.
  if (size == 1) return simRegisterRead8(at);
  if (size == 2) return simRegisterRead16(at);
  return simRegisterRead32(at);
}

void onRegisterWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void*) {
  const HostCall call;
  if (process.timing) process.timing->cost.registerAccess();
  const uint32_t at = static_cast<uint32_t>(offset);
  if (size == 4) {
    simRegisterWrite32(at, static_cast<uint32_t>(value));
  } else if (size == 2) {
    simRegisterWrite16(at, static_cast<uint16_t>(value));
  } else {  // a byte: the halfword with that byte replaced
    // Writing 0xAB to offset 5 when the halfword at 4 holds 0x1234: the shift is 8, the high byte
    // is cleared and 0xAB34 is written back. A byte store therefore also performs a register read.
    const uint32_t shift = (at & 1) * 8;
    const uint16_t half = simRegisterRead16(at & ~1u);
    simRegisterWrite16(at & ~1u, static_cast<uint16_t>((half & ~(0xFFu << shift)) | (value & 0xFF) << shift));
  }
}

// The console's memory mapped by the program, through the emulator's device
// callbacks rather than as its RAM: in this emulator release every store to
// RAM takes its slow path (its pages never become dirty, so each store checks
// the page for translated code, building and freeing a search tree), and a
// device callback costs less than that. The game's stores here are its
// framebuffer's, a screen a frame; its loads here are few.
uint64_t onWindowRead(uc_engine*, uint64_t offset, unsigned size, void* window) {
  const uint8_t* at = static_cast<const uint8_t*>(window) + offset;
  uint64_t value = 0;
  // Builds the value lowest byte first, so bytes 34 12 (hex) give 0x1234. Going byte by byte also
  // works at odd offsets.
  for (unsigned i = 0; i < size; ++i) value |= uint64_t{at[i]} << (8 * i);
  return value;
}

void onWindowWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* window) {
  uint8_t* at = static_cast<uint8_t*>(window) + offset;
  for (unsigned i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The old mmap: r0 points at six words (address, length, protection, flags,
// descriptor, offset). A device mapping is the console's memory itself.
int32_t callMmap(uint32_t argumentsAddress) {
  uint32_t a[6];
  if (!readMemory(argumentsAddress, a, sizeof a)) return negated(EFAULT);
  // The address the program asks for in a[0] is not used; mappings are placed one after another
  // from nextMapping.
  const uint32_t length = a[1], prot = a[2], flags = a[3], fd = a[4], offset = a[5];
  if (length == 0) return negated(EINVAL);
  const uint64_t bytes = pageUp(length);
  // Compared with the room left, so the end address is not computed until it is known to fit.
  if (bytes > kMappingsEnd - process.nextMapping) return negated(ENOMEM);
  const uint32_t address = process.nextMapping;
  const int protection = unicornProtection(prot);
  Mapping kind = Mapping::Memory;
  uc_err status = UC_ERR_OK;
  if (flags & MAP_ANONYMOUS) {
    kind = Mapping::Anonymous;
    status = emulator().mem_map(process.uc, address, bytes, protection);
  } else {
    OpenFile* file = openFile(fd);
    // Of the open descriptors only devices can be mapped: a plain file or terminal gets ENODEV, an
    // unknown number EBADF.
    if (!file || file->kind != Descriptor::Device) return negated(file ? ENODEV : EBADF);
    void* host = os::mmap(length, static_cast<int>(prot), static_cast<int>(flags), file->host, offset);
    if (host == MAP_FAILED) return negated(errno);
    // The register block is recognised by the host pointer the device layer returns. It needs
    // callbacks because its reads and writes go through the simRegister functions; other device
    // memory lies in the shared window.
    if (host == simRegisterBlock()) {
      kind = Mapping::Registers;
      status = emulator().mmio_map(process.uc, address, bytes, onRegisterRead, nullptr, onRegisterWrite, nullptr);
      if (status == UC_ERR_OK) process.registerBlock = address;
    } else {
      uint8_t* window = consoleSharedWindow();
      const uint64_t at = static_cast<uint8_t*>(host) - window;
      if (at + bytes > physmem::kSharedWindowSize) return negated(EINVAL);  // the last page is not all memory
      if (prot & PROT_EXEC) {  // code runs from RAM only
        status = emulator().mem_map_ptr(process.uc, address, bytes, protection, host);
      } else {
        // The host pointer is handed to the callbacks as their window, so offset 0 there is the
        // first byte of this mapping. A direction the protection leaves out gets no callback.
        status = emulator().mmio_map(process.uc, address, bytes, (prot & PROT_READ) ? onWindowRead : nullptr, host,
                                     (prot & PROT_WRITE) ? onWindowWrite : nullptr, host);
      }
    }
  }
  if (status != UC_ERR_OK) return negated(ENOMEM);
  process.mappings.push_back({address, static_cast<uint32_t>(bytes), kind});
  // Moves on only after success, so a refused request uses up no addresses. Unmapping does not
  // move it back, so a freed range is not handed out again.
  process.nextMapping = static_cast<uint32_t>(address + bytes);
  return static_cast<int32_t>(address);
}

int32_t callMunmap(uint32_t address, uint32_t length) {
  for (size_t i = 0; i < process.mappings.size(); ++i) {
    const MappedRange m = process.mappings[i];
    // Only a whole mapping can be removed: the address must be its start and the length must round
    // up to its size. Part of one, or several at once, ends in EINVAL.
    if (m.address != address || m.bytes != pageUp(length)) continue;
    emulator().mem_unmap(process.uc, m.address, m.bytes);
    // Cleared only if this mapping is the one last recorded, since the registers may have been
    // mapped again elsewhere.
    if (m.kind == Mapping::Registers && process.registerBlock == m.address) process.registerBlock = 0;
    process.mappings.erase(process.mappings.begin() + static_cast<long>(i));
    return 0;
  }
  return negated(EINVAL);
}

// The framebuffer's fixed information in the ARM kernel's layout.
int32_t fixScreenInfo(int host, uint32_t out) {
  // The fields are moved one by one because the PC's longs are 64 bits wide: there smem_len
  // follows at offset 24, on the console at 20.
  fb_fix_screeninfo info;
  if (os::ioctl(host, FBIOGET_FSCREENINFO, &info) < 0) return negated(errno);
  uint8_t k[kFixScreenInfoBytes] = {};
  std::memcpy(k, info.id, sizeof info.id);
  put32(k + 16, static_cast<uint32_t>(info.smem_start));
  put32(k + 20, info.smem_len);
  put32(k + 24, info.type);
  put32(k + 28, info.type_aux);
  put32(k + 32, info.visual);
  std::memcpy(k + 36, &info.xpanstep, 2);
  std::memcpy(k + 38, &info.ypanstep, 2);
  std::memcpy(k + 40, &info.ywrapstep, 2);
  put32(k + 44, info.line_length);
  put32(k + 48, static_cast<uint32_t>(info.mmio_start));
  put32(k + 52, info.mmio_len);
  put32(k + 56, info.accel);
  std::memcpy(k + 60, &info.capabilities, 2);
  return writeMemory(out, k, sizeof k) ? 0 : negated(EFAULT);
}

// Device control: the argument's bytes (as many as the request number says,
// or one int) go in and come back.
int32_t callIoctl(uint32_t fd, uint32_t request, uint32_t argument) {
  OpenFile* file = openFile(fd);
  if (!file) return negated(EBADF);
  if (file->kind != Descriptor::Device) return negated(ENOTTY);
  // This request number carries no size, so the general path below would copy four bytes; it also
  // needs the layout converted.
  if (request == FBIOGET_FSCREENINFO) return fixScreenInfo(file->host, argument);
  // The size sits in bits 16-29 of the request: 0xC0045002 has 4 there. Requests without a
  // direction are taken to point at one int.
  const uint32_t size = _IOC_DIR(request) == _IOC_NONE ? 4 : _IOC_SIZE(request);
  if (size > kLongestIoctlArgument) return negated(EINVAL);
  uint8_t bytes[kLongestIoctlArgument] = {};
  // The argument is read even for a request that only returns data, so it has to point at readable
  // memory in either case.
  if (!readMemory(argument, bytes, size)) return negated(EFAULT);
  if (os::ioctl(file->host, request, bytes) < 0) return negated(errno);
  return writeMemory(argument, bytes, size) ? 0 : negated(EFAULT);
}

int32_t callNanosleep(uint32_t request) {
  int32_t t[2];
  if (!readMemory(request, t, sizeof t)) return negated(EFAULT);
  if (t[0] < 0 || t[1] < 0 || t[1] >= 1000000000) return negated(EINVAL);
  // Seconds and nanoseconds become microseconds, rounded down: 1 s and 1500 ns give 1000001. The
  // seconds are widened first, as 5000 s in microseconds no longer fits 32 bits.
  clockSleep(static_cast<uint64_t>(t[0]) * 1000000 + static_cast<uint64_t>(t[1]) / 1000);
  return 0;
}

// The console's time of day: its clock since power-on (the game asks for none).
int32_t callGettimeofday(uint32_t out) {
  // A null pointer counts as success with nothing written.
  if (out == 0) return 0;
  const uint64_t us = clockNanoseconds() / 1000;
  const uint32_t tv[2] = {static_cast<uint32_t>(us / 1000000), static_cast<uint32_t>(us % 1000000)};
  return writeMemory(out, tv, sizeof tv) ? 0 : negated(EFAULT);
}

}  // namespace

void serveSystemCall() {
  const HostCall call;
  const uint32_t pc = reg(UC_ARM_REG_PC);
  uint32_t instruction = 0;
  if (!readMemory(pc - 4, &instruction, 4) || (instruction & kSwiMask) != kSwiMask)
    fault("a software interrupt that is no system call");
  // The word 0xEF900004 has 0x900004 in its low 24 bits, which leaves 4, kWrite. A swi below the
  // base wraps to a huge number and ends in the default case.
  const uint32_t number = (instruction & 0xFFFFFF) - kSwiBase;
  const uint32_t r0 = reg(UC_ARM_REG_R0), r1 = reg(UC_ARM_REG_R1), r2 = reg(UC_ARM_REG_R2);
  if (process.timing) {
    // r0 is a descriptor for some calls and an address or path for others. The lookup is harmless
    // there: the result counts only when the number is kWrite.
    const OpenFile* file = openFile(r0);
    process.timing->cost.systemCall(number == kWrite && file && file->kind == Descriptor::Device);
  }
  int32_t result = 0;
  switch (number) {
    case kExit: consolePowerOff(static_cast<int>(r0 & 0xFF));
    case kRead: result = callRead(r0, r1, r2); break;
    case kWrite: result = callWrite(r0, r1, r2); break;
    case kOpen: result = callOpen(r0, r1, r2); break;
    case kClose: result = callClose(r0); break;
    case kLink: result = callTwoNames(r0, r1, ::link); break;
    case kUnlink: result = callUnlink(r0); break;
    case kExecve: result = callExecve(r0); break;
    case kChdir: result = callChdir(r0); break;
    case kLseek: result = callLseek(r0, r1, r2); break;
    case kSync: os::sync(); break;
    case kRename: result = callTwoNames(r0, r1, ::rename); break;
    // The break is an address, not an error code; the casts here and at the end carry its 32 bits
    // through unchanged.
    case kBrk: result = static_cast<int32_t>(callBrk(r0)); break;
    case kIoctl: result = callIoctl(r0, r1, r2); break;
    case kGettimeofday: result = callGettimeofday(r0); break;
    case kMmap: result = callMmap(r0); break;
    case kMunmap: result = callMunmap(r0, r1); break;
    case kSetpriority: result = os::setpriority(static_cast<int>(r0), static_cast<int>(r1), static_cast<int>(r2)) < 0 ? negated(errno) : 0; break;
    case kFsync: result = callFsync(r0); break;
    case kFlock: result = callFlock(r0, r1); break;
    case kNanosleep: result = callNanosleep(r0); break;
    case kGetcwd: result = callGetcwd(r0, r1); break;
    case kStat64:
    case kLstat64: result = callStat(r0, r1); break;
    case kFstat64: result = callFstat(r0, r1); break;
    case kGetdents64: result = callGetdents64(r0, r1, r2); break;
    default:
      fault("system call " + std::to_string(number) + " (swi " + hex(instruction & 0xFFFFFF) + ") is not served");
  }
  // A negated error goes back in two's complement: -2 (ENOENT) becomes 0xFFFFFFFE.
  setReg(UC_ARM_REG_R0, static_cast<uint32_t>(result));
}

