// The co-processor program decoding and mixing the game's music, outside the
// console: the main program's side is reduced to taking each block as soon as
// it is ready. Counters:
//   instructions/music_s  emulated ARM instructions per second of music (aim:
//                         at most 20 million, a tenth of the chip's 200 MHz)
//   music_s/s             seconds of music per second of wall clock
//   image_bytes, pool_peak_bytes, stack_bytes (whole-track run)
// BM_ArmMusicCycles prices the emulated program on the ARM940T's core,
// caches and memory (console/coproc/arm940t_cost.h), per second of music:
//   instructions, i_misses, d_misses (line fills), uncached (accesses from
//   2 MB up), cycles (estimated), and share_200MHz (cycles as a share of the
//   chip's clock, in %), with where the cycles went: branch, interlock,
//   multiply, transfer (LDM/STM, register shifts), fill, uncached, stall
//   (write buffer), castouts and buffered stores. With QUIBBO_COST_PROFILE=FILE
//   it also writes what each instruction cost over the measured blocks, a
//   line per address: address (hex), executions, cycles, i-misses, d-misses,
//   uncached accesses (scripts/measure-coproc sums them per function).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/coproc/engine.h"
#include "console/coproc/engine_core.h"
#include "sound/embedded_assets.h"
#include "sound/shared_window.h"

namespace {

constexpr double kBlockSeconds = static_cast<int>(kPcmBlockSamples) / 88200.0;
constexpr uint32_t kPaint = 0xA5A5A5A5u;
constexpr uint32_t kStackTop = kWindowStackTop;

// The window as the main program leaves it: control block initialised, image
// and music uploaded, playback requested.
struct Rig {
  std::unique_ptr<uint8_t[]> window{new uint8_t[kWindowSize]()};
  std::unique_ptr<CoprocCore> core;

  SoundControlBlock* control() { return reinterpret_cast<SoundControlBlock*>(&window[kWindowControlBlock]); }

  void paint(uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; a += 4) std::memcpy(&window[a], &kPaint, 4);
  }
  bool painted(uint32_t address) { return std::memcmp(&window[address], &kPaint, 4) == 0; }

  explicit Rig(const CoprocCoreOptions& options) {
    SoundControlBlock* c = control();
    c->volume = kStartVolume;
    c->effectsOn = kStartEffectsOn;
    c->musicGain = kStartMusicGain;
    c->musicAddress = kWindowMusic;
    std::memcpy(&window[0], kCoprocImage, kCoprocImageLength);
    paint((kCoprocImageLength + 0x4000) & ~3u, kStackTop);
    paint(kWindowWorkArea, kWindowControlBlock);
    std::string error;
    core = makeCoprocCore(window.get(), options, error);
    if (!core) std::abort();
    core->runUntilIdle();
    std::memcpy(&window[kWindowMusic], kMusicStream, kMusicStreamLength);
    c->streamReady = 1;
    c->musicLength = static_cast<int32_t>(kMusicStreamLength);
    c->restartRequest = 1;
    c->blockReady = 0;
    core->runUntilIdle();
    c->musicOn = 1;
  }

  // One block period: the main program takes the block, the co-processor
  // mixes the next one and decodes until its ring is full again. With
  // replay, the music is played again whenever it has ended.
  void nextBlock(bool replay) {
    if (replay) control()->musicOn = 1;
    control()->blockReady = 0;
    core->runUntilIdle();
  }

  uint32_t stackBytes() {
    uint32_t a = (kCoprocImageLength + 0x4000) & ~3u;
    while (a < kStackTop && painted(a)) a += 4;
    return kStackTop - a;
  }
  uint32_t poolPeakBytes() {
    uint32_t a = kWindowControlBlock;
    while (a > kWindowWorkArea && painted(a - 4)) a -= 4;
    return a - kWindowWorkArea;
  }
};

void steadyMusic(benchmark::State& state, CoprocEngineKind kind, bool countInstructions) {
  Rig rig({kind, countInstructions});
  uint64_t before = rig.core->counters().instructions;
  for (auto _ : state) rig.nextBlock(true);
  double music = static_cast<double>(state.iterations()) * kBlockSeconds;
  state.counters["music_s/s"] = benchmark::Counter(music, benchmark::Counter::kIsRate);
  if (countInstructions)
    state.counters["instructions/music_s"] = static_cast<double>(rig.core->counters().instructions - before) / music;
}

void BM_ArmMusicInstructions(benchmark::State& state) { steadyMusic(state, CoprocEngineKind::Arm, true); }
void BM_ArmMusicSpeed(benchmark::State& state) { steadyMusic(state, CoprocEngineKind::Arm, false); }
void BM_NativeMusicSpeed(benchmark::State& state) { steadyMusic(state, CoprocEngineKind::Native, false); }

bool writeProfile(const char* path, const std::vector<Arm940tProfileEntry>& profile) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  for (size_t word = 0; word < profile.size(); ++word) {
    const Arm940tProfileEntry& e = profile[word];
    if (e.executions == 0) continue;
    std::fprintf(file, "%zx %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", word * 4, e.executions,
                 e.cycles, e.instructionMisses, e.dataMisses, e.uncachedAccesses);
  }
  return std::fclose(file) == 0;
}

// The chip's estimated cycles for the same steady playing, over a fixed
// stretch of the track (64 blocks, 11.9 s) so the figure repeats.
void BM_ArmMusicCycles(benchmark::State& state) {
  const char* profilePath = std::getenv("QUIBBO_COST_PROFILE");
  std::vector<Arm940tProfileEntry> profile(profilePath ? kCoprocImageLength / 4 : 0);
  CoprocCoreOptions options;
  options.kind = CoprocEngineKind::Arm;
  options.countInstructions = true;
  options.modelChipCost = true;
  options.chipProfile = profile.data();
  options.chipProfileEntries = static_cast<uint32_t>(profile.size());
  Rig rig(options);
  std::fill(profile.begin(), profile.end(), Arm940tProfileEntry{});  // the measured blocks only
  Arm940tCounters before = rig.core->counters().chip;
  for (auto _ : state) rig.nextBlock(true);
  Arm940tCounters after = rig.core->counters().chip;
  if (profilePath && !writeProfile(profilePath, profile)) state.SkipWithError("cannot write the profile");
  double music = static_cast<double>(state.iterations()) * kBlockSeconds;
  auto perMusicSecond = [&](const char* name, uint64_t Arm940tCounters::*field) {
    state.counters[name] = static_cast<double>(after.*field - before.*field) / music;
  };
  perMusicSecond("instructions", &Arm940tCounters::instructions);
  perMusicSecond("i_misses", &Arm940tCounters::instructionMisses);
  perMusicSecond("d_misses", &Arm940tCounters::dataMisses);
  perMusicSecond("uncached", &Arm940tCounters::uncachedAccesses);
  perMusicSecond("cycles", &Arm940tCounters::cycles);
  perMusicSecond("branch", &Arm940tCounters::branchCycles);
  perMusicSecond("interlock", &Arm940tCounters::interlockCycles);
  perMusicSecond("multiply", &Arm940tCounters::multiplyCycles);
  perMusicSecond("transfer", &Arm940tCounters::transferCycles);
  perMusicSecond("fill", &Arm940tCounters::fillCycles);
  perMusicSecond("uncached_cycles", &Arm940tCounters::uncachedCycles);
  perMusicSecond("stall", &Arm940tCounters::bufferStallCycles);
  perMusicSecond("castouts", &Arm940tCounters::castouts);
  perMusicSecond("buffered_stores", &Arm940tCounters::bufferedStores);
  state.counters["share_200MHz"] =
      100.0 * static_cast<double>(after.cycles - before.cycles) / music / static_cast<double>(kCoprocClockHz);
  state.counters["music_s/s"] = benchmark::Counter(music, benchmark::Counter::kIsRate);
}

// The whole track once, stream set-up included, with the memory it used.
void BM_ArmWholeTrack(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig({CoprocEngineKind::Arm, true});
    int blocks = 0;
    while (rig.control()->musicOn) {
      rig.nextBlock(false);
      ++blocks;
    }
    double music = blocks * kBlockSeconds;
    state.counters["instructions/music_s"] = static_cast<double>(rig.core->counters().instructions) / music;
    state.counters["music_s/s"] = benchmark::Counter(music, benchmark::Counter::kIsRate);
    state.counters["image_bytes"] = kCoprocImageLength;
    state.counters["pool_peak_bytes"] = rig.poolPeakBytes();
    state.counters["stack_bytes"] = rig.stackBytes();
  }
}

BENCHMARK(BM_ArmMusicInstructions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArmMusicCycles)->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_ArmMusicSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMusicSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArmWholeTrack)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
