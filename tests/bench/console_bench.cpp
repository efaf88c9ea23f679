// The simulated console's own costs in a headless replay, outside the game:
//   PacingPoll  one poll of the game's pacing loop (a timer read through the
//               register seam and a 100-iteration spin on the virtual clock,
//               with the sound device and the co-processor engine listening);
//               a frame polls some 3,000 times
//   FrameCrc    the --hash check of one shown frame
#include <benchmark/benchmark.h>

#include <vector>

#include "console/coproc/engine.h"
#include "console/machine/frame_crc.h"
#include "console/session/frame_output.h"
#include "console/machine/console.h"
#include "platform/clock.h"

namespace {

void PacingPoll(benchmark::State& state) {
  consolePowerOn(ConsoleConfig{});
  coprocEngineInstall(CoprocEngineSettings{});
  Stopwatch watch;
  startStopwatch(watch);
  int ticks = 0;
  for (auto _ : state) {
    ticks += elapsedTicks(watch);
    spinWait(100);
  }
  benchmark::DoNotOptimize(ticks);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PacingPoll);

void FrameCrc(benchmark::State& state) {
  std::vector<uint16_t> frame(kShownWidth * kShownHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  for (auto _ : state) benchmark::DoNotOptimize(frameCrc32(frame.data()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * 2));
}
BENCHMARK(FrameCrc);

}  // namespace
