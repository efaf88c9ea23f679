#include "pc/flip_lines.h"

#include "pc/flip_report.h"

#include <cerrno>
#include <cstdio>

// Node's build of the launcher has no threads either.
#if !defined(QUIBBO_NO_THREADS) && (!defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__))
#define QUIBBO_FLIP_THREAD 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace {

bool printHash = false;
bool printTrace = false;
bool threaded = false;

#ifdef QUIBBO_FLIP_THREAD
// One flip in hand at a time: the next flip waits for it.
struct PendingFlip {
  uint32_t flips = 0;
  uint64_t consoleNs = 0;
  const uint16_t* shown = nullptr;
  bool hasTrace = false;
  char traceFields[256] = {};
};

std::mutex mutex;
std::condition_variable handedOver;  // a flip waits, or the one in hand is done
PendingFlip pending;
bool busy = false;  // pending is the worker's until it prints
bool ending = false;
std::thread worker;
int writeError = 0;  // the worker's errno at its first failed line

void printPending() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    handedOver.wait(lock, [] { return busy || ending; });
    if (!busy) return;
    PendingFlip flip = pending;  // the page itself stays put until the next flip
    lock.unlock();
    uint32_t crc = flip.shown ? frameCrc32(flip.shown) : 0u;
    printFlipLines(flip.flips, flip.consoleNs, printHash, crc, flip.hasTrace ? flip.traceFields : nullptr);
    const int error = std::ferror(stdout) ? errno : 0;
    lock.lock();
    if (!writeError) writeError = error;
    busy = false;
    lock.unlock();
    handedOver.notify_all();
  }
}
#endif

}  // namespace

void flipLinesBegin(bool hash, bool trace, bool onThread) {
  printHash = hash;
  printTrace = trace;
  threaded = false;
#ifdef QUIBBO_FLIP_THREAD
  threaded = hash && onThread;
  if (threaded && !worker.joinable()) {
    ending = false;
    worker = std::thread(printPending);
  }
#endif
}

void flipLinesAt(uint32_t flips, const uint16_t* shown) {
  if (!printHash && !printTrace) return;
#ifdef QUIBBO_FLIP_THREAD
  if (threaded) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      handedOver.wait(lock, [] { return !busy; });
      pending.flips = flips;
      pending.consoleNs = clockNanoseconds();
      pending.shown = shown;
      pending.hasTrace = printTrace;
      if (printTrace) formatTraceFields(pending.traceFields, sizeof pending.traceFields);
      busy = true;
    }
    handedOver.notify_all();
    return;
  }
#endif
  printFlipReport(flips, shown, printHash, printTrace);
}

void flipLinesEnd() {
#ifdef QUIBBO_FLIP_THREAD
  if (!worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ending = true;  // the worker prints what it holds first
  }
  handedOver.notify_all();
  worker.join();
  // errno is the thread's own: the launcher's message tells the worker's.
  if (writeError) errno = writeError;
  writeError = 0;
#endif
}
