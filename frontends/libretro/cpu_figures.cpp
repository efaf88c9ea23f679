#include "frontends/libretro/cpu_figures.h"

#include <time.h>

namespace {

CpuFigures figures;

uint64_t threadCpuNs() {
  timespec now;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

CpuFigure::CpuFigure(CoreCall call) : call_(call), startNs_(threadCpuNs()) {}

CpuFigure::~CpuFigure() {
  const int i = static_cast<int>(call_);
  ++figures.calls[i];
  figures.ns[i] += threadCpuNs() - startNs_;
}

CpuFigures cpuFigures() { return figures; }
void clearCpuFigures() { figures = CpuFigures{}; }
