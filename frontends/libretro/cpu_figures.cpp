/*
 * Adds up calls and thread CPU time per entry point in one shared record: a CpuFigure takes the
 * clock when built and adds the difference when destroyed, so it must live and die on one thread.
 */
#include "frontends/libretro/cpu_figures.h"

#include <time.h>

#include <chrono>

namespace {

CpuFigures figures;
uint64_t firstWallNs = 0;  // 0: nothing measured since the figures were cleared

uint64_t wallNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint64_t threadCpuNs() {
  timespec now;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

CpuFigure::CpuFigure(CoreCall call) : call_(call), startNs_(threadCpuNs()) {
  // Only the first measurement after a clear sets the origin that wallNs is counted from.
  if (firstWallNs == 0) firstWallNs = wallNs();
}

CpuFigure::~CpuFigure() {
  const int i = static_cast<int>(call_);
  ++figures.calls[i];
  figures.ns[i] += threadCpuNs() - startNs_;
  figures.wallNs = wallNs() - firstWallNs;
}

CpuFigures cpuFigures() { return figures; }
void clearCpuFigures() {
  figures = CpuFigures{};
  firstWallNs = 0;
}
