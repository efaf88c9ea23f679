// Console states of a round in play (frame 600 of the title, the slide and
// 16 s of play, music and balls on), with each co-processor engine:
//   SameInstanceSaveLoad  the quick form that run-ahead and rewind take every
//                         frame: one save and one load
//   PortableSaveLoad      the form for a file: one save and one load, with the
//                         packed size as a counter
//   PortableLoadLate      a portable state near the end of a round (frame
//                         7000), where the native engine's decoder is put
//                         back by a seek far into its stream
// Each round starts from the game's variables as the process began (a second
// start over the first's would find the game's sound already set up), and a
// round whose last second was silent is an error, not a figure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/coproc/engine.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "console/session/console_state.h"
#include "console/session/game_memory.h"
#include "game/main_loop.h"
#include "platform/input.h"

namespace {

constexpr uint32_t kHeardFlips = 30;  // the last second before the states are taken

struct GameMemoryAtStart {
  GameMemoryAtStart() {
    gameMemoryRegions(regions);
    for (int i = 0; i < kGameMemoryRegions; ++i) {
      kept[i].resize(regions[i].size);
      copyGameMemory(kept[i].data(), regions[i].begin, regions[i].size);
    }
  }
  void restore() const {
    for (int i = 0; i < kGameMemoryRegions; ++i) copyGameMemory(regions[i].begin, kept[i].data(), regions[i].size);
  }
  GameMemoryRegion regions[kGameMemoryRegions];
  std::vector<uint8_t> kept[kGameMemoryRegions];
};

// False if the round's last second was silent.
bool startRound(CoprocEngineKind engine, uint32_t flips) {
  static const GameMemoryAtStart atStart;
  static bool started = false;
  static CoprocEngineKind startedEngine;
  static uint32_t startedFlips = 0;
  static bool heard = false;
  if (started && startedEngine == engine && startedFlips == flips) return heard;
  if (started) {
    gameShutdown();
    coprocEngineHalt();
  }
  atStart.restore();
  ConsoleConfig config;
  consolePowerOn(config);
  CoprocEngineSettings settings;
  settings.kind = engine;
  coprocEngineInstall(settings);
  static uint64_t loudFrames = 0;
  loudFrames = 0;
  dspSetPlayer([](const int16_t* samples, uint32_t frames) {
    if (consoleFlipCount() + kHeardFlips < startedFlips) return;
    for (uint32_t i = 0; i < 2 * frames; ++i) loudFrames += std::abs(samples[i]) > 256;
  });
  startedFlips = flips;
  gameStartup();
  while (consoleFlipCount() < flips) {
    consoleSetInput(consoleFlipCount() % 60 < 30 ? 0x01 : 0x10, consoleFlipCount() == 5 ? kButtonStart : 0);
    runFrame();
    dspHandOnPlayed();
  }
  dspSetPlayer(nullptr);
  heard = loudFrames > 0;
  started = true;
  startedEngine = engine;
  return heard;
}

void SaveLoad(benchmark::State& bench, StateForm form, uint32_t flips) {
  const CoprocEngineKind engine = bench.range(0) ? CoprocEngineKind::Arm : CoprocEngineKind::Native;
  std::vector<uint8_t> state;
  if (!startRound(engine, flips)) {
    bench.SkipWithError("no music was heard in the round's last second");
    return;
  }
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
