/*
 * Turns page protection into a sequence of store addresses. onFault opens the page that was hit
 * and sets the trap flag, the store runs again, and onTrap closes the page and calls the callback.
 * The two handlers share one pending page and address, so they follow a single store at a time.
 */
#include "tests/sound/store_recorder.h"

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr greg_t kTrapFlag = 0x100;  // EFLAGS.TF: trap after the next instruction
constexpr int kMaxRanges = 4;

struct Range {
  uintptr_t begin;
  uintptr_t end;
};
Range ranges[kMaxRanges];
int rangeCount = 0;
uintptr_t pendingPage = 0;
uintptr_t pendingAddress = 0;
StoreCallback onStore = nullptr;
struct sigaction previousSegv;
struct sigaction previousTrap;

uintptr_t pageSize() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

void protect(uintptr_t begin, uintptr_t end, int prot) {
  if (mprotect(reinterpret_cast<void*>(begin), end - begin, prot) != 0) std::abort();
}

bool watched(uintptr_t address) {
  for (int i = 0; i < rangeCount; ++i)
    if (address >= ranges[i].begin && address < ranges[i].end) return true;
  return false;
}

void onFault(int, siginfo_t* info, void* context) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  // A non-zero pendingPage also means busy: a fault while a page is open takes this path even if
  // its address is watched.
  if (!watched(address) || pendingPage) {
    // Not ours: a real crash. Put the old handler back and fault again.
    sigaction(SIGSEGV, &previousSegv, nullptr);
    return;
  }
  pendingAddress = address;
  pendingPage = address & ~(pageSize() - 1);
  protect(pendingPage, pendingPage + pageSize(), PROT_READ | PROT_WRITE);
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void onTrap(int, siginfo_t*, void* context) {
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
  if (!pendingPage) return;
  protect(pendingPage, pendingPage + pageSize(), PROT_READ);
  pendingPage = 0;
  // Called last, with the page read-only again and the pending mark clear; the new value can
  // already be read.
  if (onStore) onStore(pendingAddress);
}

}  // namespace

void recordStores(void* begin, size_t length, StoreCallback callback) {
  if (rangeCount == kMaxRanges) std::abort();
  uintptr_t page = pageSize();
  uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  // Rounds up to a page end: with 4096-byte pages, 0x1010 and length 0x1000 give 0x1000 to 0x3000,
  // two pages.
  uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + length + page - 1) & ~(page - 1);
  // Only the first range installs the handlers; doing it again would save our own as the previous
  // ones.
  if (rangeCount == 0) {
    struct sigaction action = {};
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = onFault;
    sigaction(SIGSEGV, &action, &previousSegv);
    action.sa_sigaction = onTrap;
    sigaction(SIGTRAP, &action, &previousTrap);
  }
  ranges[rangeCount++] = {first, end};
  onStore = callback;
  pendingPage = 0;
  protect(first, end, PROT_READ);
}

void stopRecordingStores() {
  if (rangeCount == 0) return;
  // The pages become writable before the handlers go, or a store in between would reach the old
  // handler.
  for (int i = 0; i < rangeCount; ++i) protect(ranges[i].begin, ranges[i].end, PROT_READ | PROT_WRITE);
  rangeCount = 0;
  sigaction(SIGSEGV, &previousSegv, nullptr);
  sigaction(SIGTRAP, &previousTrap, nullptr);
  onStore = nullptr;
}
