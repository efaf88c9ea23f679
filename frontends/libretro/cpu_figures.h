#pragma once
// What the core's entry points cost in CPU time on the caller's thread, for
// the front end's log at unload: the figures a player or a packager compares
// (a plain frame against a frame running ahead).
#include <cstdint>

enum class CoreCall { Run, Save, Load };
constexpr int kCoreCalls = 3;

// Measures the call it is made in, from construction to destruction.
class CpuFigure {
 public:
  explicit CpuFigure(CoreCall call);
  ~CpuFigure();

 private:
  CoreCall call_;
  uint64_t startNs_;
};

struct CpuFigures {
  uint64_t calls[kCoreCalls];
  uint64_t ns[kCoreCalls];
  uint64_t wallNs;  // from the first call measured to the last one's end
};
CpuFigures cpuFigures();
void clearCpuFigures();
