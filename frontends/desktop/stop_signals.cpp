#include "frontends/desktop/stop_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t caught = 0;

void onStopSignal(int signal) {
  caught = signal;
  std::signal(signal, SIG_DFL);  // the next one is not asked twice
}

}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
}

int stopSignal() { return caught; }
