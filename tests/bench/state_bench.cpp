// Console states of a recorded session (as the window, the page and the core
// record theirs), at frame 600 (the title, the slide and 16 s of play, music
// and balls on), 7000 (near the round's end: the native engine's decoder is
// put back by a seek far into its stream) and 7800 (the score table, the
// initials edited), with each co-processor engine:
//   SameInstanceSaveLoad  the quick form that run-ahead and rewind take every
//                         frame: one save and one load
//   PortableSaveLoad      the form for a file: one save and one load, with the
//                         packed size as a counter; with a third argument of
//                         1 the noise tables differ before each load (as in a
//                         process started at another moment) and are refilled
// Each run starts from the game's variables as the process began (a second
// start over the first's would find the game's sound already set up), and a
// moment in play whose last second was silent is an error, not a figure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/coproc/engine.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "console/session/console_state.h"
#include "console/session/game_memory.h"
#include "console/session/replay_session.h"
#include "game/game_state.h"
#include "game/main_loop.h"
#include "imagery/noise.h"
#include "platform/input.h"
#include "tests/e2e/game_memory_at_start.h"

namespace {

constexpr uint32_t kInScoreTable = 7800;
constexpr uint32_t kHeardFlips = 30;  // the last second before the states are taken

// False if the last second before the moment was silent.
bool startRound(CoprocEngineKind engine, uint32_t flips) {
  static const GameMemoryAtStart atStart;
  static bool started = false;
  static CoprocEngineKind startedEngine;
  static uint32_t startedFlips = 0;
  static bool heard = false;
  if (started && startedEngine == engine && startedFlips == flips) return heard;
  if (started && startedEngine == engine && startedFlips < flips) {
    // Played on from the last moment asked for.
  } else {
    if (started) {
      gameShutdown();
      coprocEngineHalt();
    }
    atStart.restore();
    ConsoleConfig config;
    consolePowerOn(config);
    consoleStateSetHeapRefill(refillNoise);
    ReplayHeader header;
    header.coproc = engine;
    recordBegin(header, false, {});
    CoprocEngineSettings settings;
    settings.kind = engine;
    coprocEngineInstall(settings);
    gameStartup();
  }
  static uint32_t heardFrom = 0;
  static uint64_t loudSamples = 0;
  heardFrom = flips > kHeardFlips ? flips - kHeardFlips : 0;
  loudSamples = 0;
  dspSetPlayer([](const int16_t* samples, uint32_t frames) {
    if (consoleFlipCount() < heardFrom) return;
    for (uint32_t i = 0; i < 2 * frames; ++i) loudSamples += std::abs(samples[i]) > 256;
  });
  // The stick left and right in turns (in the score table, the initial being
  // edited changes); A is never pressed: the table is never saved.
  while (consoleFlipCount() < flips) {
    consoleSetInput(consoleFlipCount() % 60 < 30 ? 0x01 : 0x10, consoleFlipCount() == 5 ? kButtonStart : 0);
    runFrame();
    dspHandOnPlayed();
  }
  dspSetPlayer(nullptr);
  heard = loudSamples > 0;
  started = true;
  startedEngine = engine;
  startedFlips = flips;
  return heard;
}

// Arguments: the engine (0 native, 1 arm), the frame and, for the portable
// form, whether the tables are to be refilled.
void SaveLoad(benchmark::State& bench, StateForm form) {
  const CoprocEngineKind engine = bench.range(0) ? CoprocEngineKind::Arm : CoprocEngineKind::Native;
  const uint32_t flips = static_cast<uint32_t>(bench.range(1));
  const bool otherTables = form == StateForm::Portable && bench.range(2) != 0;
  // The score table plays no music; every other moment is in play.
  if (!startRound(engine, flips) && flips != kInScoreTable) {
    bench.SkipWithError("no music was heard in the second before the moment");
    return;
  }
  if (flips == kInScoreTable && loopState().gameState != Scores) {
    bench.SkipWithError("the round had not ended in the score table");
    return;
  }
  std::vector<uint8_t> state;
  std::string error;
  for (auto _ : bench) {
    state.clear();
    const bool saved = consoleStateSave(state, form, error);
    if (otherTables) consoleHeapBlock(0).data[0] ^= 1;
    if (!saved || !consoleStateLoad(state.data(), state.size(), error)) {
      bench.SkipWithError(error.c_str());
      break;
    }
  }
  bench.counters["bytes"] = static_cast<double>(state.size());
  bench.SetLabel(engine == CoprocEngineKind::Arm ? "arm" : "native");
}

void SameInstanceSaveLoad(benchmark::State& bench) { SaveLoad(bench, StateForm::SameInstance); }
void PortableSaveLoad(benchmark::State& bench) { SaveLoad(bench, StateForm::Portable); }

BENCHMARK(SameInstanceSaveLoad)->Args({0, 600})->Args({1, 600})->Unit(benchmark::kMicrosecond);
BENCHMARK(PortableSaveLoad)
    ->Args({0, 600, 0})
    ->Args({0, 600, 1})
    ->Args({0, 7000, 0})
    ->Args({0, 7000, 1})
    ->Args({0, kInScoreTable, 0})
    ->Args({1, 600, 0})
    ->Args({1, 600, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
