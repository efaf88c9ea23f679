// The libretro core's cost a front-end frame (1/60 s, half a game frame), as
// RetroArch drives it, on the golden script from the middle of a round:
//   PlainFrame      one retro_run
//   RunAheadFrame/N run-ahead of N frames as RetroArch does it: a run with
//                   the pad as it is, a state saved (the same-instance form),
//                   N runs more, the last one shown, and the state loaded
//   StateSaveLoad/F one save and one load with nothing run between, in either
//                   form (a same-instance one then leaves the console alone)
// Run-ahead of one frame is meant to cost at most 2.5 plain frames.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/session/input_script.h"
#include "libretro.h"
#include "tests/frontends/libretro/script_pad.h"

namespace {

constexpr int kWarmUpRuns = 2 * 1200;  // 40 s into the game: well into the first round

struct FrontEnd {
  std::string saveDir;
  uint32_t joypad = 0;
  int context = RETRO_SAVESTATE_CONTEXT_NORMAL;
};
FrontEnd fe;

bool environment(unsigned command, void* data) {
  switch (command) {
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
      *static_cast<const char**>(data) = fe.saveDir.c_str();
      return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
      *static_cast<bool*>(data) = true;
      return true;
    case RETRO_ENVIRONMENT_GET_SAVESTATE_CONTEXT:
      *static_cast<int*>(data) = fe.context;
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* variable = static_cast<retro_variable*>(data);
      variable->value = "zero";
      return std::strcmp(variable->key, "quibbo_power_on_timer") == 0;
    }
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
      return true;
    default:
      return false;
  }
}
void videoRefresh(const void*, unsigned, unsigned, size_t) {}
size_t audioBatch(const int16_t*, size_t frames) { return frames; }
void audioSample(int16_t, int16_t) {}
void inputPoll() {}
int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
  return port == 0 && device == RETRO_DEVICE_JOYPAD && (fe.joypad >> id & 1u) ? 1 : 0;
}

// The core, loaded once, started, and played to the middle of a round.
struct Core {
  void (*run)() = nullptr;
  size_t (*serializeSize)() = nullptr;
  bool (*serialize)(void*, size_t) = nullptr;
  bool (*unserialize)(const void*, size_t) = nullptr;
  InputScript script;
  int runs = 0;
  bool ready = false;

  Core() {
    void* core = dlopen(QUIBBO_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    std::string error;
    if (!core || !script.load(QUIBBO_GOLDEN_SCRIPT, error)) return;
    auto setter = [&](const char* name) { return dlsym(core, name); };
    reinterpret_cast<void (*)(retro_environment_t)>(setter("retro_set_environment"))(environment);
    reinterpret_cast<void (*)(retro_video_refresh_t)>(setter("retro_set_video_refresh"))(videoRefresh);
    reinterpret_cast<void (*)(retro_audio_sample_t)>(setter("retro_set_audio_sample"))(audioSample);
    reinterpret_cast<void (*)(retro_audio_sample_batch_t)>(setter("retro_set_audio_sample_batch"))(audioBatch);
    reinterpret_cast<void (*)(retro_input_poll_t)>(setter("retro_set_input_poll"))(inputPoll);
    reinterpret_cast<void (*)(retro_input_state_t)>(setter("retro_set_input_state"))(inputState);
    reinterpret_cast<void (*)()>(setter("retro_init"))();
    run = reinterpret_cast<void (*)()>(setter("retro_run"));
    serializeSize = reinterpret_cast<size_t (*)()>(setter("retro_serialize_size"));
    serialize = reinterpret_cast<bool (*)(void*, size_t)>(setter("retro_serialize"));
    unserialize = reinterpret_cast<bool (*)(const void*, size_t)>(setter("retro_unserialize"));
    const char* tmp = std::getenv("TMPDIR");
    fe.saveDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quibbo-bench-XXXXXX";
    if (!mkdtemp(fe.saveDir.data())) return;
    if (!reinterpret_cast<bool (*)(const retro_game_info*)>(setter("retro_load_game"))(nullptr)) return;
    while (runs < kWarmUpRuns) step();
    ready = true;
  }
  // One retro_run with the script's pad; the script's step is a game frame.
  void step() {
    fe.joypad = joypadFor(script.at(static_cast<uint32_t>(runs / 2)));
    run();
    ++runs;
  }
};

Core& core() {
  static Core c;
  return c;
}

void PlainFrame(benchmark::State& state) {
  Core& c = core();
  if (!c.ready) return state.SkipWithError("the core did not start");
  for (auto _ : state) c.step();
}
BENCHMARK(PlainFrame)->Iterations(3000);

void RunAheadFrame(benchmark::State& state) {
  Core& c = core();
  if (!c.ready) return state.SkipWithError("the core did not start");
  std::vector<uint8_t> saved(c.serializeSize());
  const int ahead = static_cast<int>(state.range(0));
  for (auto _ : state) {
    c.step();
    fe.context = RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_INSTANCE;
    if (!c.serialize(saved.data(), saved.size())) return state.SkipWithError("no state saved");
    const int runs = c.runs;
    for (int i = 0; i < ahead; ++i) c.step();
    if (!c.unserialize(saved.data(), saved.size())) return state.SkipWithError("no state loaded");
    fe.context = RETRO_SAVESTATE_CONTEXT_NORMAL;
    c.runs = runs;
  }
}
BENCHMARK(RunAheadFrame)->Arg(1)->Arg(2)->Iterations(3000);

void StateSaveLoad(benchmark::State& state) {
  Core& c = core();
  if (!c.ready) return state.SkipWithError("the core did not start");
  std::vector<uint8_t> saved(c.serializeSize());
  fe.context = state.range(0) ? RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_INSTANCE : RETRO_SAVESTATE_CONTEXT_NORMAL;
  for (auto _ : state) {
    if (!c.serialize(saved.data(), saved.size())) return state.SkipWithError("no state saved");
    if (!c.unserialize(saved.data(), saved.size())) return state.SkipWithError("no state loaded");
  }
  fe.context = RETRO_SAVESTATE_CONTEXT_NORMAL;
  state.SetLabel(state.range(0) ? "same instance" : "portable");
}
BENCHMARK(StateSaveLoad)->Arg(1)->Arg(0)->Iterations(300);

}  // namespace
