#include "pc/window_views.h"

#include <cstdlib>

#if defined(__linux__) && !defined(QUIBBO_NO_THREADS) && !defined(__EMSCRIPTEN__)
#define QUIBBO_WINDOW_VIEWS 1
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#endif

#ifdef QUIBBO_WINDOW_VIEWS
namespace {

// The closed range. Set on the game's thread before the pages close, read by
// the fault handler on the thread that touches them (the game's).
struct ClosedPages {
  std::atomic<uint8_t*> start{nullptr};
  std::atomic<size_t> length{0};
  std::atomic<GuardWait> waitForWork{nullptr};
  std::atomic<bool> closed{false};
};
ClosedPages closedPages;

struct sigaction previousHandler;
bool handlerInstalled = false;

size_t pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

void reopen() {
  mprotect(closedPages.start.load(), closedPages.length.load(), PROT_READ | PROT_WRITE);
  closedPages.closed.store(false, std::memory_order_release);
}

// A fault outside the closed pages is not ours: the handler before us takes
// it, or the default action does (the access faults again on return).
void passOn(int signal, siginfo_t* info, void* context) {
  if (previousHandler.sa_flags & SA_SIGINFO) {
    if (previousHandler.sa_sigaction) previousHandler.sa_sigaction(signal, info, context);
    return;
  }
  if (previousHandler.sa_handler == SIG_IGN) return;
  if (previousHandler.sa_handler != SIG_DFL) {
    previousHandler.sa_handler(signal);
    return;
  }
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  sigaction(signal, &defaults, nullptr);
}

void onFault(int signal, siginfo_t* info, void* context) {
  int savedErrno = errno;
  auto* address = static_cast<uint8_t*>(info->si_addr);
  uint8_t* start = closedPages.start.load(std::memory_order_acquire);
  if (closedPages.closed.load(std::memory_order_acquire) && address >= start &&
      address < start + closedPages.length.load()) {
    closedPages.waitForWork.load()();
    reopen();
    errno = savedErrno;
    return;  // the access runs again, on open pages
  }
  errno = savedErrno;
  passOn(signal, info, context);
}

bool installHandler() {
  if (handlerInstalled) return true;
  struct sigaction action = {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSEGV, &action, &previousHandler) != 0) return false;
  handlerInstalled = true;
  return true;
}

}  // namespace

bool windowViewsCreate(size_t bytes, WindowViews& views) {
  views = {};
  // One file of shared memory, mapped twice; its pages come zeroed.
  int file = memfd_create("quibbo-window", MFD_CLOEXEC);
  if (file >= 0 && ftruncate(file, static_cast<off_t>(bytes)) == 0) {
    void* host = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    void* game = host == MAP_FAILED ? MAP_FAILED : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (game != MAP_FAILED) {
      views = {static_cast<uint8_t*>(host), static_cast<uint8_t*>(game), bytes};
      return true;
    }
    if (host != MAP_FAILED) munmap(host, bytes);
  } else if (file >= 0) {
    close(file);
  }
  auto* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!memory) return false;
  views = {memory, memory, bytes};
  return true;
}

void windowViewsRelease(WindowViews& views) {
  if (views.game != views.host) {
    if (closedPages.closed.load()) reopen();
    munmap(views.game, views.bytes);
    munmap(views.host, views.bytes);
  } else {
    std::free(views.host);
  }
  views = {};
}

bool windowGuardAvailable(const WindowViews& views) {
  return views.game && views.game != views.host && installHandler();
}

bool windowGuardClose(const WindowViews& views, size_t offset, size_t length, GuardWait waitForWork) {
  if (!windowGuardAvailable(views) || closedPages.closed.load()) return false;
  const size_t page = pageBytes();
  const size_t first = offset / page * page;
  const size_t end = (offset + length + page - 1) / page * page;
  closedPages.start.store(views.game + first);
  closedPages.length.store(end - first);
  closedPages.waitForWork.store(waitForWork);
  closedPages.closed.store(true, std::memory_order_release);
  if (mprotect(views.game + first, end - first, PROT_NONE) != 0) {
    closedPages.closed.store(false);
    return false;
  }
  return true;
}

bool windowGuardClosed() { return closedPages.closed.load(std::memory_order_acquire); }

void windowGuardOpen() {
  if (closedPages.closed.load()) reopen();
}

#else  // one plain block

bool windowViewsCreate(size_t bytes, WindowViews& views) {
  auto* memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
  views = {memory, memory, memory ? bytes : 0};
  return memory != nullptr;
}

void windowViewsRelease(WindowViews& views) {
  std::free(views.host);
  views = {};
}

bool windowGuardAvailable(const WindowViews&) { return false; }
bool windowGuardClose(const WindowViews&, size_t, size_t, GuardWait) { return false; }
bool windowGuardClosed() { return false; }
void windowGuardOpen() {}

#endif
