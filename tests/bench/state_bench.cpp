// Console states of a round in play (frame 600 of the title, the slide and
// 16 s of play, music and balls on), with each co-processor engine:
//   SameInstanceSaveLoad  the quick form that run-ahead and rewind take every
//                         frame: one save and one load
//   PortableSaveLoad      the form for a file: one save and one load, with the
//                         packed size as a counter
//   PortableLoadLate      a portable state near the end of a round (frame
//                         7000), where the native engine's decoder is put
//                         back by a seek far into its stream
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/coproc/engine.h"
#include "console/machine/console.h"
#include "console/session/console_state.h"
#include "game/main_loop.h"
#include "imagery/noise.h"
#include "platform/input.h"

namespace {

void startRound(CoprocEngineKind engine, uint32_t flips) {
  static bool started = false;
  static CoprocEngineKind startedEngine;
  static uint32_t startedFlips = 0;
  if (started && startedEngine == engine && startedFlips == flips) return;
  if (started) gameShutdown();
  ConsoleConfig config;
  consolePowerOn(config);
  consoleStateSetHeapRefill(refillNoise);
  CoprocEngineSettings settings;
  settings.kind = engine;
  coprocEngineInstall(settings);
  gameStartup();
  while (consoleFlipCount() < flips) {
    consoleSetInput(consoleFlipCount() % 60 < 30 ? 0x01 : 0x10, consoleFlipCount() == 5 ? kButtonStart : 0);
    runFrame();
  }
  started = true;
  startedEngine = engine;
  startedFlips = flips;
}

void SaveLoad(benchmark::State& bench, StateForm form, uint32_t flips) {
  const CoprocEngineKind engine = bench.range(0) ? CoprocEngineKind::Arm : CoprocEngineKind::Native;
  startRound(engine, flips);
  std::vector<uint8_t> state;
  std::string error;
  for (auto _ : bench) {
    state.clear();
    if (!consoleStateSave(state, form, error) || !consoleStateLoad(state.data(), state.size(), error)) {
      bench.SkipWithError(error.c_str());
      break;
    }
  }
  bench.counters["bytes"] = static_cast<double>(state.size());
  bench.SetLabel(engine == CoprocEngineKind::Arm ? "arm" : "native");
}

void SameInstanceSaveLoad(benchmark::State& bench) { SaveLoad(bench, StateForm::SameInstance, 600); }
void PortableSaveLoad(benchmark::State& bench) { SaveLoad(bench, StateForm::Portable, 600); }
void PortableLoadLate(benchmark::State& bench) { SaveLoad(bench, StateForm::Portable, 7000); }

BENCHMARK(SameInstanceSaveLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PortableSaveLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PortableLoadLate)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
