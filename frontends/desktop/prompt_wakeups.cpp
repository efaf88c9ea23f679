#include "frontends/desktop/prompt_wakeups.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && __has_include(<linux/sched/types.h>)
#include <linux/sched.h>
#include <linux/sched/types.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr unsigned long kTimerSlackNs = 1;  // the default is 50 us
// Above every normal thread, below everything else real-time: the thread
// sleeps most of each frame, so it never holds a core for long.
constexpr uint32_t kRealTimePriority = 1;
// The slice the thread asks for otherwise: shorter than its neighbours' (0.7
// ms times a factor for the cores), so that it preempts them as it wakes; what
// it runs over a frame is still its fair share, in shorter turns.
constexpr uint64_t kSliceNs = 300000;

bool setAttributes(sched_attr attributes) {
  attributes.size = sizeof attributes;
  attributes.sched_flags = SCHED_FLAG_RESET_ON_FORK;  // the co-processor's thread, a file's writer: not theirs
  return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}

}  // namespace

void askForPromptWakeups() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
  sched_attr current = {};  // a class of its own choosing (chrt) is left as it is
  if (syscall(SYS_sched_getattr, 0, &current, sizeof current, 0) != 0 || current.sched_policy != SCHED_NORMAL) return;
  sched_attr roundRobin = {};
  roundRobin.sched_policy = SCHED_RR;
  roundRobin.sched_priority = kRealTimePriority;
  if (setAttributes(roundRobin)) return;
  current.sched_runtime = kSliceNs;  // the slice, for SCHED_NORMAL (older kernels ignore it); the nice level kept
  setAttributes(current);
}

#elif defined(_WIN32)
#include <windows.h>
#include <timeapi.h>

// Windows' timers tick every 15.6 ms unless a program asks for finer ones: a
// wait for a 33.3 ms edge would end up to a tick late. One millisecond is what
// games ask for; since Windows 10 2004 it applies to this process only, and it
// ends with the process.
void askForPromptWakeups() { timeBeginPeriod(1); }

#else
void askForPromptWakeups() {}
#endif
