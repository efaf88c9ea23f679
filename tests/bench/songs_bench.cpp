// Making a song: the analysis and the chart of a four-minute track (the goal
// for the whole song: at most 2 s on this machine). scripts/measure-songs
// times the whole --make-song, decoding included, over the suite's tracks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "console/songs/chart_maker.h"

namespace {

// Four minutes of clicks at 125 beats a minute, a softer click between, in
// sections of rising and falling level (integer noise, no encoder needed).
const std::vector<int16_t>& fourMinutes() {
  static const std::vector<int16_t> track = [] {
    constexpr uint32_t kFrames = 240 * 44100, kBeat = 21168;
    std::vector<int16_t> stereo(size_t{kFrames} * 2);
    uint32_t noise = 1;
    for (uint32_t n = 0; n < kFrames; ++n) {
      uint32_t phase = n % kBeat, age = phase % (kBeat / 2);
      int32_t peak = static_cast<int32_t>(2000 + (n / (16 * kBeat)) % 4 * 4000) / (phase < kBeat / 2 ? 1 : 3);
      int32_t envelope = age < 4000 ? peak - peak * static_cast<int32_t>(age) / 4000 : 0;
      noise = noise * 1103515245u + 12345u;
      int16_t sample = static_cast<int16_t>((static_cast<int32_t>(noise >> 16) - 32768) * envelope / 32768);
      stereo[2 * n] = sample;
      stereo[2 * n + 1] = sample;
    }
    return stereo;
  }();
  return track;
}

void BM_ChartForFourMinutes(benchmark::State& state) {
  const std::vector<int16_t>& track = fourMinutes();
  for (auto _ : state) {
    Chart chart = makeChart(analyseTrack(track.data(), track.size() / 2), track.size() / 2);
    benchmark::DoNotOptimize(chart.text.data());
  }
}
BENCHMARK(BM_ChartForFourMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
