// The scrolling background seen from outside: the launcher's dumped frames
// and frame hashes, headless in the virtual clock.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tests/e2e/run_launcher.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A frame dumped by the launcher (8-bit RGB, rows unfiltered) as packed RGB
// words; empty if it cannot be read.
std::vector<uint32_t> readFrame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> packed;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = bigEndian32(&file[at]);
    if (std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8) == "IDAT") {
      packed.insert(packed.end(), file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + length));
    }
    at += 12 + length;
  }
  std::vector<uint8_t> raw(kHeight * (1 + kWidth * 3));
  uLongf rawSize = raw.size();
  if (packed.empty() || uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK || rawSize != raw.size()) {
    return {};
  }
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = &raw[static_cast<size_t>(y) * (1 + kWidth * 3)];
    if (row[0] != 0) return {};
    for (int x = 0; x < kWidth; ++x) pixels.push_back(row[1 + 3 * x] << 16 | row[2 + 3 * x] << 8 | row[3 + 3 * x]);
  }
  return pixels;
}

std::string framePath(const std::string& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
  return dir + name;
}

// Of the pixels that changed from `previous` to `next`, the share that equals
// the pixel `shift` columns to the right in `previous`. Pixels that stayed are
// left out: text and sprites standing over the background.
double movedShare(const std::vector<uint32_t>& previous, const std::vector<uint32_t>& next, int shift) {
  constexpr int kMaxShift = 8;
  int changed = 0, moved = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth - kMaxShift; ++x) {
      if (next[y * kWidth + x] == previous[y * kWidth + x]) continue;
      ++changed;
      moved += next[y * kWidth + x] == previous[y * kWidth + x + shift];
    }
  }
  return changed ? static_cast<double>(moved) / changed : 0.0;
}

std::vector<std::string> hashesOnly(const std::vector<std::string>& lines) {
  std::vector<std::string> crcs;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string frame, us, crc;
    in >> frame >> us >> crc;
    crcs.push_back(crc);
  }
  return crcs;
}

TEST(Background, ScrollsFourPixelsLeftEveryFrameInEveryState) {
  // The title, the slide into play and the start of play.
  const std::string dir = makeTempDir();
  const std::string script = writeTempFile("0 -\n20 START\n21 -\n");
  LauncherRun run = runLauncher({"--headless", "--frames", "160", "--input", script, "--timer-start", "0x2468",
                                 "--dump-frames", dir});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // Frames 1 and 2 are "LOADING..."; 3 is the first full background. The
  // START frame (21) renders nothing and shows the older buffer again.
  std::vector<uint32_t> previous = readFrame(framePath(dir, 3));
  ASSERT_FALSE(previous.empty());
  for (int frame = 4; frame <= 160; ++frame) {
    std::vector<uint32_t> next = readFrame(framePath(dir, frame));
    ASSERT_FALSE(next.empty()) << "frame " << frame;
    if (frame != 21 && frame != 22) {
      // What changed moved 4 pixels left: no other shift explains it as well.
      double byFour = movedShare(previous, next, 4);
      EXPECT_GT(byFour, 0.5) << "frame " << frame;
      for (int shift : {1, 2, 3, 5, 6, 7, 8}) EXPECT_GT(byFour, movedShare(previous, next, shift)) << "frame " << frame;
    }
    previous = next;
  }
}

TEST(Background, RunsDependOnlyOnTheLowSixteenBitsOfTheTimerAtStart) {
  auto hashes = [](const char* timerStart) {
    LauncherRun run = runLauncher({"--headless", "--frames", "40", "--hash", "--timer-start", timerStart});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return hashesOnly(run.lines);
  };
  std::vector<std::string> first = hashes("0x12345");
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(hashes("0x12345"), first);
  EXPECT_EQ(hashes("0x7f012345"), first) << "the same low 16 bits give the same pictures";
  std::vector<std::string> other = hashes("0x12346");
  ASSERT_EQ(other.size(), 40u);
  for (size_t i = 2; i < first.size(); ++i) EXPECT_NE(other[i], first[i]) << "frame " << i + 1;
}

}  // namespace
