// The simulated console's own costs in a headless replay, outside the game:
//   PacingPoll  one poll of the game's pacing loop (a timer read through the
//               register seam and a 100-iteration spin on the virtual clock,
//               with the sound device and the co-processor engine listening);
//               a frame polls some 3,000 times
//   FrameCrc    the --hash check of one shown frame
//   FrameCrcMethod/N  the same through each CRC method the build has (its
//               name is the label; one the processor lacks is skipped)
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

void FrameCrcMethod(benchmark::State& state) {
  const CrcMethod& method = crc32Methods()[static_cast<size_t>(state.range(0))];
  if (!method.supported()) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::vector<uint8_t> frame(kShownWidth * kShownHeight * 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  for (auto _ : state) benchmark::DoNotOptimize(method.update(0, frame.data(), frame.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
  state.SetLabel(method.name);
}
BENCHMARK(FrameCrcMethod)->DenseRange(0, static_cast<int>(crc32Methods().size()) - 1);

}  // namespace
