#pragma once
// Headless runs from the title with START at frame 5, captured with
// --audio-out, for the co-processor's end-to-end tests.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/coproc/window_fixture.h"
#include "tests/e2e/run_launcher.h"

// The samples of a 16-bit WAV capture.
inline std::vector<int16_t> wavSamples(const std::string& path) {
  std::vector<uint8_t> bytes = readFile(path);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      size = std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size() - at - 8));
      std::vector<int16_t> samples(size / 2);
      std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
      return samples;
    }
    at += 8 + size;
  }
  return {};
}

inline long traceField(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? -1 : std::stol(line.substr(at + name.size() + 2));
}

inline const char kStartScript[] = "0 -\n5 START\n10 -\n";

inline LauncherRun playFromTitle(const std::string& engine, int frames, const std::string& capture,
                          bool trace, bool budgeted = false) {
  std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--input",
                                   writeTempFile(kStartScript), "--audio-out", capture, "--coproc",
                                   engine};
  if (budgeted) args.push_back("--coproc-budget");
  if (trace) {
    args.push_back("--trace");
    args.push_back("--hash");
  }
  return runLauncher(args);
}


// Plays `frames` frames from the title with the native engine and with the arm
// engine charged against the chip's 200 MHz; empty when both captures hold the
// same samples, else what differs.
inline std::string budgetedSoundDifference(int frames) {
  std::string dir = makeTempDir();
  LauncherRun native = playFromTitle("native", frames, dir + "/native.wav", false);
  LauncherRun budgeted = playFromTitle("arm", frames, dir + "/budgeted.wav", false, true);
  if (native.exitStatus != 0) return "native run failed: " + native.errors;
  if (budgeted.exitStatus != 0) return "budgeted run failed: " + budgeted.errors;
  std::vector<int16_t> expected = wavSamples(dir + "/native.wav");
  std::vector<int16_t> sound = wavSamples(dir + "/budgeted.wav");
  if (sound.size() != expected.size())
    return std::to_string(sound.size()) + " samples against " + std::to_string(expected.size());
  for (size_t i = 0; i < sound.size(); ++i) {
    if (sound[i] != expected[i])
      return "first difference at " + std::to_string(i / 88200.0) + " s: " + std::to_string(sound[i]) +
             " against " + std::to_string(expected[i]);
  }
  return "";
}
