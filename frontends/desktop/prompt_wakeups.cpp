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
// The slice the thread asks for: shorter than its neighbours' (0.7 ms times
// a factor for the cores), so that it preempts them as it wakes; what it
// runs over a frame is still its fair share, in shorter turns.
constexpr uint64_t kSliceNs = 300000;

}  // namespace

void askForPromptWakeups() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
#ifdef SYS_sched_setattr
  sched_attr attributes = {};
  attributes.size = sizeof attributes;
  attributes.sched_policy = SCHED_NORMAL;
  attributes.sched_runtime = kSliceNs;  // the slice, for SCHED_NORMAL (older kernels ignore it)
  syscall(SYS_sched_setattr, 0, &attributes, 0);
#endif
}

#else
void askForPromptWakeups() {}
#endif
