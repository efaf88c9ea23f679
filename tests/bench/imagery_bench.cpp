// Start-up table building and the per-frame background step.
#include <benchmark/benchmark.h>

#include "imagery/background.h"
#include "imagery/noise.h"
#include "imagery/ramp_presets.h"
#include "imagery/random.h"

namespace {

// The imagery's part of start-up: ramps, seeding, 262,144 lattice draws, the
// smoothing pass, 131,072 float sines and cosines, then the first full picture.
void BM_StartUpImagery(benchmark::State& state) {
  for (auto _ : state) {
    setInitialBackgroundStyle();
    initBackgroundRamps();
    seedRandomFromTimer(0x1234);
    initSpriteRamps();
    initNoise();
    renderWholeBackground();
    state.PauseTiming();
    freeNoise();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpImagery)->Unit(benchmark::kMillisecond);

void BM_InitNoise(benchmark::State& state) {
  seedRandomFromTimer(0x1234);
  for (auto _ : state) {
    initNoise();
    benchmark::DoNotOptimize(sineAt(100));
  }
  freeNoise();
}
BENCHMARK(BM_InitNoise)->Unit(benchmark::kMillisecond);

class ImageryFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    setInitialBackgroundStyle();
    initBackgroundRamps();
    seedRandomFromTimer(0x1234);
    initSpriteRamps();
    initNoise();
    changeRamp();  // a real fade between two presets
  }
  void TearDown(const benchmark::State&) override { freeNoise(); }

  // Kinds from and to; the fade progress moves as in play.
  static void setKinds(int32_t from, int32_t to) {
    BackgroundStyle& style = backgroundStyle();
    style.previousKind = from;
    style.nextKind = to;
    style.zoom = 100;
  }
};

// One frame's background: 4 new columns (960 pixels) and the copy into the Canvas.
BENCHMARK_DEFINE_F(ImageryFixture, ScrollBackground)(benchmark::State& state) {
  setKinds(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  renderWholeBackground();
  int32_t frame = 0;
  for (auto _ : state) {
    backgroundStyle().fadeCounter = (frame++ * 4) & 1023;
    scrollBackground();
  }
  state.SetLabel(state.range(0) == state.range(1) ? "one kind" : "kind cross-fade");
}
// 1 noise2d, 2 marble, 3 turbulence; pairs are cross-fades.
BENCHMARK_REGISTER_F(ImageryFixture, ScrollBackground)
    ->ArgNames({"from", "to"})
    ->Args({1, 1})
    ->Args({2, 2})
    ->Args({3, 3})
    ->Args({2, 3})
    ->Args({1, 3})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);

// The full redraw at start-up in each kind: 76,800 pixels.
BENCHMARK_DEFINE_F(ImageryFixture, RenderWholeBackground)(benchmark::State& state) {
  setKinds(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0)));
  for (auto _ : state) renderWholeBackground();
}
BENCHMARK_REGISTER_F(ImageryFixture, RenderWholeBackground)->ArgName("kind")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// A style change: the ramp copy, a preset build and the fade set-up.
BENCHMARK_DEFINE_F(ImageryFixture, ChangeRamp)(benchmark::State& state) {
  for (auto _ : state) changeRamp();
}
BENCHMARK_REGISTER_F(ImageryFixture, ChangeRamp)->Unit(benchmark::kMicrosecond);

}  // namespace
