/*
 * Generates PCM tracks in memory, runs them through analyseTrack and makeChart, and checks the
 * tempo, beats, ball counts and text that come out. The tracks are interleaved stereo, so the
 * calls pass half the vector's size as the length. One test also parses a chart with
 * parseBallChart, which must come before ballSchedule is read, since that returns the parsed
 * result. The chart's exact bytes are pinned by a SHA-256 digest, and the hash itself is checked
 * against known digests.
 */
#include "console/songs/chart_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/sha256.h"
#include "game/ball_schedule.h"
#include "game/song_file.h"

namespace {

constexpr uint32_t kRate = 44100;

// A click track in integers: a decaying noise burst on every beat at 120
// beats a minute (every 22,050 samples), a softer one half-way between, and
// the level of each 16-beat section from levels in turn.
std::vector<int16_t> clickTrack(uint32_t seconds, std::vector<uint32_t> levels = {3000, 12000, 6000, 16000}) {
  std::vector<int16_t> stereo(size_t{seconds} * kRate * 2, 0);
  uint32_t noise = 12345;
  for (size_t n = 0; n < stereo.size() / 2; ++n) {
    // Sample 33,075 is beat 1 at phase 11,025, the start of that beat's softer click. A section of
    // 16 beats lasts 8 s, so four levels repeat every 32 s.
    uint32_t beat = static_cast<uint32_t>(n / 22050), phase = static_cast<uint32_t>(n % 22050);
    uint32_t level = levels[(beat / 16) % levels.size()];
    uint32_t age = phase < 11025 ? phase : phase - 11025;
    int32_t peak = static_cast<int32_t>(phase < 11025 ? level : level / 3);
    // Unsigned arithmetic wraps the same way on every target, which keeps the noise repeatable. It
    // advances on silent samples too.
    noise = noise * 1103515245u + 12345u;
    // Falls in a straight line from the peak to 0 over 4,410 samples (0.1 s): a peak of 12,000 is
    // down to 6,000 at age 2,205.
    int32_t envelope = age < 4410 ? peak - static_cast<int32_t>(int64_t{peak} * age / 4410) : 0;
    int32_t sample = static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(noise >> 16) - 32768) * envelope / 32768);
    stereo[2 * n] = static_cast<int16_t>(sample);
    stereo[2 * n + 1] = static_cast<int16_t>(sample / 2);
  }
  return stereo;
}

TEST(ChartMaker, FindsTheTempoAndTheBeatsOfAClickTrack) {
  std::vector<int16_t> track = clickTrack(60);
  TrackAnalysis a = analyseTrack(track.data(), track.size() / 2);
  EXPECT_EQ(a.beatPeriod, 50u);  // 0.5 s of 10 ms frames
  uint32_t found = 0, beats = 0;
  for (uint32_t truth = 0; truth < a.frames; truth += 50, ++beats) {
    // Accepts a beat up to 2 frames (20 ms) either side of the true one. Adding 2 to b, rather
    // than taking 2 from truth, avoids unsigned wrap-around at truth 0.
    for (uint32_t b : a.beats) found += b + 2 >= truth && b <= truth + 2;
  }
  // Nine tenths in whole numbers: of 120 beats, at least 108 must be found.
  EXPECT_GE(found * 10, beats * 9) << found << " of " << beats << " beats found";
  // The onsets: the beats and the softer clicks between, nothing else.
  EXPECT_GE(a.onsets.size(), 2 * beats * 9 / 10);
  EXPECT_LE(a.onsets.size(), 2 * beats + 2);
}

TEST(ChartMaker, TheChartKeepsToTheGrammarsLimitsAndStartsGently) {
  std::vector<int16_t> track = clickTrack(90);
  Chart chart = makeChart(analyseTrack(track.data(), track.size() / 2), track.size() / 2);
  EXPECT_EQ(chart.roundTicks, 900000u);
  SongFault fault;
  ASSERT_TRUE(checkSongChart(chart.text.data(), static_cast<uint32_t>(chart.text.size()), fault)) << fault.text;
  EXPECT_EQ(countChartBalls(chart.text.data(), static_cast<uint32_t>(chart.text.size())),
            static_cast<int32_t>(chart.balls));
  // 90 s at the built-in round's 165 to 319 balls a minute.
  EXPECT_GE(chart.balls, 165u * 3 / 2);
  EXPECT_LE(chart.balls, 319u * 3 / 2);
  EXPECT_NE(chart.text.find("#intro"), std::string::npos);
  EXPECT_NE(chart.text.find("#finale"), std::string::npos);
  // One line a slot, and no ball at the bar's side in the first 3 s.
  size_t lines = 0;
  for (char c : chart.text) lines += c == '\n';
  // 900000 / 1024 gives 878 whole slots, so the chart must have 880 lines.
  EXPECT_EQ(lines, 900000u / 1024 + 2);
  parseBallChart(chart.text.data(), static_cast<uint32_t>(chart.text.size()), kBallLineSpacing);
  const BallSchedule& s = ballSchedule();
  int64_t firstArrival = INT64_MAX;
  for (int32_t i = 0; i < s.ballCount; ++i) {
    const Ball& b = s.balls[i];
    // The distance left to travel, in 1/256 pixel. Multiplying by 256 again matches the speed's
    // 1/65536 units, so the quotient is in ticks: 100 pixels at a speed of 655 take 6,553,600 /
    // 655 = 10,005 ticks.
    int64_t travelFp8 = int64_t{kEntryXPx - kArrivalXPx} * 256 - b.offsetXFp8;
    firstArrival = std::min(firstArrival, b.startTime + travelFp8 * 256 / b.speedXFp16);
  }
  // At 10,000 ticks a second this is 3 s, less 10 ms of tolerance.
  EXPECT_GE(firstArrival, 30000 - 100);
}

TEST(ChartMaker, SilenceGetsNoBallsAndQuietGetsFewerThanLoud) {
  std::vector<int16_t> silence(size_t{30} * kRate * 2, 0);
  Chart none = makeChart(analyseTrack(silence.data(), silence.size() / 2), silence.size() / 2);
  EXPECT_EQ(none.balls, 0u);
  // Both tracks are equally long and share the 1,500 level; the loud one switches to 16,000 in
  // every second 16-beat section.
  std::vector<int16_t> quiet = clickTrack(120, {1500}), loud = clickTrack(120, {1500, 16000});
  Chart fewer = makeChart(analyseTrack(quiet.data(), quiet.size() / 2), quiet.size() / 2);
  Chart more = makeChart(analyseTrack(loud.data(), loud.size() / 2), loud.size() / 2);
  EXPECT_GT(fewer.balls, 0u);
  EXPECT_GT(more.balls, fewer.balls);
}

// Integer arithmetic only: the same track gives these very bytes under every
// compiler and target the suite builds with.
TEST(ChartMaker, TheSameTrackGivesTheSameChartBytesOnEveryBuild) {
  std::vector<int16_t> track = clickTrack(60);
  Chart first = makeChart(analyseTrack(track.data(), track.size() / 2), track.size() / 2);
  Chart again = makeChart(analyseTrack(track.data(), track.size() / 2), track.size() / 2);
  EXPECT_EQ(first.text, again.text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(first.text.data());
  // Changing clickTrack, the analysis or the chart's text in a way that alters one byte changes
  // this digest.
  EXPECT_EQ(sha256Hex(sha256(bytes, first.text.size())), "ab2ae4cff73fc2b49256a339ed7fcdb384131c2bc0786098fd9923ee7c49ca27");
}

TEST(Sha256, MatchesTheStandardsExamples) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The 56-byte message needs a second block for its padding, as 56 + 1 + 8 exceeds 64. The
  // million bytes fill 15,625 blocks exactly, so their padding takes a block of its own.
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
    EXPECT_EQ(sha256Hex(sha256(bytes, c.message.size())), c.digest) << c.message.size() << " bytes";
  }
}

}  // namespace
