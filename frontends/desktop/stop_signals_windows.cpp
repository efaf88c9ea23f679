// Windows: Ctrl+C and Ctrl+Break stand for SIGINT, the console window closed
// (or the session ending) for SIGTERM. The system calls the handler on a
// thread of its own and ends the process when it returns from a close, so
// the handler waits there for the launcher to finish.
#include <windows.h>

#include <csignal>

#include "frontends/desktop/stop_signals.h"

namespace {

// A run whose next flip does not come within this long after a stop is ended
// by the system's own handling (as the second signal does on Linux).
constexpr DWORD kStopGraceMilliseconds = 2000;

volatile LONG caught = 0;
HANDLE stopTaken = nullptr;  // set at the flip that powers off

BOOL WINAPI onConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  // A second stop is not asked twice: the system's handling ends the process.
  if (InterlockedCompareExchange(&caught, interrupt ? SIGINT : SIGTERM, 0) != 0) return FALSE;
  if (WaitForSingleObject(stopTaken, kStopGraceMilliseconds) != WAIT_OBJECT_0) return FALSE;
  // The console closes: returning would end the process before its files are finished.
  if (!interrupt) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catchStopSignals() {
  stopTaken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stopSignal() {
  const LONG signal = caught;
  if (signal && stopTaken) SetEvent(stopTaken);  // the flip that asks powers off: no deadline now
  return static_cast<int>(signal);
}
