#pragma once
// A ball chart made from a track: its beats and onsets found in the decoded
// samples, its loudness followed, and formations from the built-in table's
// fifteen blocks placed so that their balls reach the bar's side of the view
// on a beat or an onset.
//
// Every step is integer arithmetic over the samples (no floating point, no
// library that may round differently), so one track gives the same chart
// bytes on every compiler and target.
#include <cstdint>
#include <string>
#include <vector>

// Analysis frames: 441 samples, 10 ms at 44,100 Hz.
constexpr uint32_t kAnalysisHop = 441;

struct TrackAnalysis {
  uint32_t frames = 0;              // analysis frames
  std::vector<uint32_t> onsets;     // analysis frames with a note's attack
  std::vector<uint32_t> beats;      // analysis frames of the beat grid
  std::vector<uint32_t> loudness;   // RMS amplitude of each analysis frame, smoothed over 2 s
  uint32_t meanLoudness = 0;
  uint32_t beatPeriod = 0;          // analysis frames per beat
};

// stereo: interleaved 16-bit samples at 44,100 Hz.
TrackAnalysis analyseTrack(const int16_t* stereo, uint64_t sampleFrames);

struct Chart {
  std::string text;        // the chart, one line per 1,024-tick slot
  uint32_t roundTicks = 0; // the track's length
  uint32_t balls = 0;
};

Chart makeChart(const TrackAnalysis& analysis, uint64_t sampleFrames);

// A ball reaches the bar's side when its centre crosses x = 160 px (the
// right edge of the bar's reach); it enters at x = 340 - a px.
constexpr int32_t kArrivalXPx = 160;
constexpr int32_t kEntryXPx = 340;
// The music is cued 17 frames before the round starts, but the co-processor's
// start, its decoded-music ring and the sound device's buffer hold it back:
// its first sample is heard 4,033 ticks after the round's start (measured in
// the virtual clock; tests/e2e/songs_e2e_test checks it). A beat at music time
// m is heard at round time m + kMusicDelayTicks.
constexpr int32_t kMusicDelayTicks = 4033;
// The balls fly on their own clock (the schedule's playTime): it advances by
// the round's mean frame time cut to whole ticks, 333 for frames of 333.3
// (two periods of the 60 Hz vertical sync), so it runs 1/1000 slow: a ball
// due at playTime p reaches the bar at round time p * 1000 / 999.
constexpr int64_t kBallClockPerMille = 999;
