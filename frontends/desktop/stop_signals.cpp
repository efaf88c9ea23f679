#include "frontends/desktop/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace {

// A run whose next flip does not come within this long after a stop (one
// blocked opening a FIFO, say) is ended by the signal itself.
constexpr unsigned kStopGraceSeconds = 2;

volatile std::sig_atomic_t caught = 0;

void onStopOverdue(int) { std::raise(caught); }

void onStopSignal(int signal) {
  caught = signal;
  std::signal(signal, SIG_DFL);  // the next one is not asked twice
  std::signal(SIGALRM, onStopOverdue);
  alarm(kStopGraceSeconds);
}

}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
}

int stopSignal() {
  if (caught) alarm(0);  // the flip that asks powers off: no deadline now
  return caught;
}
