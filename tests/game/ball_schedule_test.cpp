#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/ball_patterns.h"
#include "game/ball_schedule.h"
#include "game/balls.h"
#include "game/round_song.h"

namespace {

struct ParsedBall {
  int32_t startTime, offsetX, offsetY, speedX, speedY, flags;
  bool operator==(const ParsedBall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ParsedBall& b) {
  return out << "{t=" << b.startTime << " off=" << b.offsetX << "," << b.offsetY
             << " speed=" << b.speedX << "," << b.speedY << " flags=" << b.flags << "}";
}

std::vector<ParsedBall> parse(const std::vector<std::string>& lines, int32_t spacing = 1024) {
  std::vector<const char*> pointers;
  for (const std::string& line : lines) pointers.push_back(line.c_str());
  parseBallPatterns(pointers.data(), static_cast<int32_t>(pointers.size()), spacing);
  std::vector<ParsedBall> balls;
  const BallSchedule& s = ballSchedule();
  for (int32_t i = 0; i < s.ballCount; ++i) {
    const Ball& b = s.balls[i];
    balls.push_back({b.startTime, b.offsetXFp8, b.offsetYFp8, b.speedXFp16, b.speedYFp16, b.flags});
  }
  return balls;
}

TEST(ParseBallPatterns, ReadsEntriesAnywhereOnTheLine) {
  const struct {
    const char* what;
    std::string line;
    std::vector<ParsedBall> balls;
  } cases[] = {
      {"one red entry", "(1,-2,3,-4,R)", {{0, 256, -512, 3, -4, kBallRed}}},
      {"text around entries, two in line order, any other letter is green",
       "junk (1,2,3,4,G) more(5,6,7,8,X)tail",
       {{0, 256, 512, 3, 4, kBallGreen}, {0, 1280, 1536, 7, 8, kBallGreen}}},
      {"minus zero", "(0,-0,600,0,G)", {{0, 0, 0, 600, 0, kBallGreen}}},
      {"blanks and signs", "( 7, +8,  9 ,-10,R)", {{0, 1792, 2048, 9, -10, kBallRed}}},
      {"no digits read as 0", "(a,b,c,d,R)", {{0, 0, 0, 0, 0, kBallRed}}},
      {"line ends after the fourth comma: green", "(1,2,3,4,", {{0, 256, 512, 3, 4, kBallGreen}}},
      {"cut off before the fourth comma", "(1,2,3,4", {}},
      {"cut off early", "(1,2", {}},
      {"a cut-off entry ends the line", "(1,2,3,4,R)(5,6", {{0, 256, 512, 3, 4, kBallRed}}},
      {"the scan resumes at the colour letter", "(1,2,3,4,(5,6,7,8,R)",
       {{0, 256, 512, 3, 4, kBallGreen}, {0, 1280, 1536, 7, 8, kBallRed}}},
      {"numbers saturate at 32 bits", "(0,0,99999999999,-99999999999,G)",
       {{0, 0, 0, INT32_MAX, INT32_MIN, kBallGreen}}},
      {"no entry", "#intro", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse({c.line}), c.balls) << c.what;
}

TEST(ParseBallPatterns, EveryLineTakesATimeSlot) {
  EXPECT_EQ(parse({"", "#name", "(1,1,1,1,G)(2,2,2,2,R)", "", "(3,3,3,3,G)"}),
            (std::vector<ParsedBall>{{2048, 256, 256, 1, 1, kBallGreen},
                                     {2048, 512, 512, 2, 2, kBallRed},
                                     {4096, 768, 768, 3, 3, kBallGreen}}));
  EXPECT_EQ(parse({"", "(1,1,1,1,G)"}, 500)[0].startTime, 500);
}

TEST(ParseBallPatterns, ResetsTheRoundState) {
  parse({"(0,0,800,0,G)"});
  updateBalls(5000);
  ASSERT_NE(ballSchedule().activeBalls, kNoBall);
  parse({"(0,0,800,0,G)"});
  const BallSchedule& s = ballSchedule();
  EXPECT_EQ(s.activeBalls, kNoBall);
  EXPECT_EQ(s.nextBall, 0);
  EXPECT_EQ(s.playTime, 0);
  EXPECT_EQ(s.balls[0].shown, 0);
  EXPECT_EQ(s.balls[0].hitFrame, 0);
  EXPECT_EQ(s.balls[0].radiusFp8, kBallRadiusFp8);
}

TEST(ParseBallPatterns, StaysInsideItsBuffers) {
  // More entries than the schedule holds: filling stops at the last record.
  std::vector<std::string> crowded(2000, "(1,1,1,1,G)(2,2,2,2,R)(3,3,3,3,G)(4,4,4,4,R)(5,5,5,5,G)(6,6,6,6,R)");
  std::vector<ParsedBall> balls = parse(crowded);
  ASSERT_EQ(balls.size(), 10000u);
  EXPECT_EQ(balls.back(), (ParsedBall{1666 * 1024, 1024, 1024, 4, 4, kBallRed}));  // entry 9,999

  // A line is read up to its 999th character: this entry loses its letter
  // and everything after it.
  std::string longLine = std::string(990, ' ') + "(1,2,3,4,R)(5,6,7,8,R)" + std::string(2000, '(');
  EXPECT_EQ(parse({longLine}), (std::vector<ParsedBall>{{0, 256, 512, 3, 4, kBallGreen}}));
}

struct Block {
  const char* name;
  int32_t nameLine, first, last, green, red;
};

const Block kBlocks[] = {
    {"#intro", 1, 2, 114, 25, 25},          {"#checker1", 135, 136, 196, 18, 17},
    {"#slant4", 225, 226, 431, 36, 32},     {"#arrow", 452, 453, 597, 35, 35},
    {"#line", 628, 629, 769, 17, 19},       {"#updown", 810, 811, 983, 24, 7},
    {"#random", 1004, 1005, 1171, 42, 42},  {"#checker2", 1187, 1188, 1266, 35, 35},
    {"#slant5", 1297, 1298, 1436, 36, 36},  {"#fast", 1467, 1468, 1634, 42, 42},
    {"#simple", 1650, 1651, 1763, 24, 16},  {"#yow", 1815, 1816, 1928, 60, 20},
    {"#walls", 1949, 1950, 2083, 30, 80},   {"#pat1", 2099, 2100, 2250, 53, 42},
    {"#finale", 2266, 2267, 2355, 30, 4},
};

TEST(BallPatternTable, HasItsLinesAndBlocks) {
  int32_t names = 0, withEntries = 0, empty = 0;
  size_t longest = 0;
  for (const char* line : ballPatternLines) {
    if (line[0] == '#') ++names;
    else if (std::strchr(line, '(')) ++withEntries;
    else if (line[0] == '\0') ++empty;
    longest = std::max(longest, std::strlen(line));
  }
  EXPECT_EQ(names, 15);
  EXPECT_EQ(withEntries, 488);
  EXPECT_EQ(empty, 1853);
  EXPECT_EQ(longest, 197u);
  EXPECT_STREQ(ballPatternLines[2287], "(0,-0,600,0,G)(0,0,600,0,G)");

  buildBallSchedule();
  const BallSchedule& s = ballSchedule();
  ASSERT_EQ(s.ballCount, 959);
  EXPECT_EQ(s.balls[0].startTime, 2048);
  EXPECT_EQ(s.balls[958].startTime, 2411520);

  int32_t green = 0, red = 0;
  for (int32_t i = 0; i < s.ballCount; ++i) (s.balls[i].flags == kBallRed ? red : green) += 1;
  EXPECT_EQ(green, 507);
  EXPECT_EQ(red, 452);

  for (const Block& block : kBlocks) {
    EXPECT_STREQ(ballPatternLines[block.nameLine], block.name);
    int32_t blockGreen = 0, blockRed = 0, firstLine = -1, lastLine = -1;
    int32_t nextName = kBallPatternLineCount;
    for (const Block& other : kBlocks)
      if (other.nameLine > block.nameLine) nextName = std::min(nextName, other.nameLine);
    for (int32_t i = 0; i < s.ballCount; ++i) {
      int32_t line = s.balls[i].startTime / kBallLineSpacing;
      if (line <= block.nameLine || line >= nextName) continue;
      (s.balls[i].flags == kBallRed ? blockRed : blockGreen) += 1;
      if (firstLine < 0) firstLine = line;
      lastLine = line;
    }
    EXPECT_EQ(firstLine, block.first) << block.name;
    EXPECT_EQ(lastLine, block.last) << block.name;
    EXPECT_EQ(blockGreen, block.green) << block.name;
    EXPECT_EQ(blockRed, block.red) << block.name;
  }
}

TEST(BallPatternTable, SpotChecks) {
  buildBallSchedule();
  const BallSchedule& s = ballSchedule();
  auto ballsOfLine = [&](int32_t line) {
    std::vector<ParsedBall> found;
    for (int32_t i = 0; i < s.ballCount; ++i) {
      const Ball& b = s.balls[i];
      if (b.startTime == line * kBallLineSpacing)
        found.push_back({b.startTime, b.offsetXFp8 / 256, b.offsetYFp8 / 256, b.speedXFp16, b.speedYFp16, b.flags});
    }
    return found;
  };
  constexpr int32_t G = kBallGreen, R = kBallRed;
  const struct {
    int32_t line;
    std::vector<ParsedBall> balls;  // offsets in whole pixels here
  } cases[] = {
      {2, {{2048, 0, 0, 800, 0, G}}},
      {47, {{47 * 1024, 0, 0, 800, 0, G}, {47 * 1024, 0, 35, 800, 0, R}}},
      {1817, {}},
      {2120, {{2120 * 1024, 0, 70, 512, 0, R}, {2120 * 1024, 0, 0, 512, 0, R},
              {2120 * 1024, 0, -70, 512, 0, R}, {2120 * 1024, 0, 20, 1024, 0, G}}},
      {2355, {{2355 * 1024, 0, -40, 600, 0, G}, {2355 * 1024, 0, 40, 600, 0, G}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ballsOfLine(c.line), c.balls) << "line " << c.line;
  // The last "#random" entry and the steep "#yow" balls.
  EXPECT_STREQ(ballPatternLines[1171], "(0,-115,1500,41,R)");
  EXPECT_EQ(std::string(ballPatternLines[1816]).substr(0, 38), "(20,-140,200,600,R)(80,-140,200,600,G)");
}

TEST(BallPatternTable, ARebuiltScheduleIsIdentical) {
  auto fields = [](const Ball& b) {
    return std::vector<int64_t>{b.next != kNoBall, b.startTime, b.shown,   b.flags,
                                b.hitFrame,        b.radiusFp8,    b.offsetXFp8, b.offsetYFp8,
                                b.xFp8,               b.yFp8,         b.speedXFp16,  b.speedYFp16};
  };
  buildBallSchedule();
  std::vector<std::vector<int64_t>> first;
  for (int32_t i = 0; i < ballSchedule().ballCount; ++i) first.push_back(fields(ballSchedule().balls[i]));
  for (int i = 0; i < 2000; ++i) updateBalls(333);  // flight, touches and removals
  buildBallSchedule();
  const BallSchedule& s = ballSchedule();
  ASSERT_EQ(s.ballCount, static_cast<int32_t>(first.size()));
  for (int32_t i = 0; i < s.ballCount; ++i) ASSERT_EQ(fields(s.balls[i]), first[i]) << "ball " << i;
  EXPECT_EQ(s.frameTimeSamples, 0);
  EXPECT_EQ(s.frameTimeSum, 0);
}

}  // namespace

namespace {

std::vector<ParsedBall> scheduled() {
  std::vector<ParsedBall> balls;
  const BallSchedule& s = ballSchedule();
  for (int32_t i = 0; i < s.ballCount; ++i) {
    const Ball& b = s.balls[i];
    balls.push_back({b.startTime, b.offsetXFp8, b.offsetYFp8, b.speedXFp16, b.speedYFp16, b.flags});
  }
  return balls;
}

TEST(ParseBallChart, TheBuiltInTableAsTextGivesTheSameSchedule) {
  std::string text;
  for (const char* line : ballPatternLines) text += std::string(line) + "\n";
  buildBallSchedule();
  std::vector<ParsedBall> fromLines = scheduled();
  ASSERT_EQ(fromLines.size(), 959u);
  parseBallChart(text.data(), static_cast<uint32_t>(text.size()), kBallLineSpacing);
  EXPECT_EQ(scheduled(), fromLines);
  text.pop_back();  // the last line's newline is optional
  parseBallChart(text.data(), static_cast<uint32_t>(text.size()), kBallLineSpacing);
  EXPECT_EQ(scheduled(), fromLines);
  EXPECT_EQ(countChartBalls(text.data(), static_cast<uint32_t>(text.size())), 959);
}

TEST(ParseBallChart, EachLineIsASlotAndCarriageReturnsAreText) {
  const std::string chart = "(1,2,3,4,R)\r\n\n#walls\r\n(5,6,7,8,G)(9,10,11,12,R)";
  parseBallChart(chart.data(), static_cast<uint32_t>(chart.size()), 1024);
  const std::vector<ParsedBall> expected = {{0, 256, 512, 3, 4, kBallRed},
                                            {3072, 1280, 1536, 7, 8, kBallGreen},
                                            {3072, 2304, 2560, 11, 12, kBallRed}};
  EXPECT_EQ(scheduled(), expected);
}

TEST(RoundSong, TheChosenSongsChartIsTheRoundsUntilTheBuiltInIsChosenAgain) {
  const std::string chart = "\n(0,0,800,0,G)\n";
  SongView song;
  song.roundTicks = 200000;
  song.chart = chart.data();
  song.chartBytes = static_cast<uint32_t>(chart.size());
  const Sha256Digest name = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xff}};
  chooseSong(song, name);
  EXPECT_EQ(roundSong().roundTicks, 200000);
  EXPECT_STREQ(roundSong().scoreFile, "scores-0123456789abcdef.dat");
  ASSERT_NE(chosenSongName(), nullptr);
  EXPECT_EQ(sha256Hex(*chosenSongName()).substr(0, 18), "0123456789abcdefff");
  buildBallSchedule();
  EXPECT_EQ(scheduled(), (std::vector<ParsedBall>{{1024, 0, 0, 800, 0, kBallGreen}}));
  chooseBuiltInSong();
  EXPECT_EQ(roundSong().roundTicks, 2458000);
  EXPECT_EQ(roundSong().chart, nullptr);
  EXPECT_STREQ(roundSong().scoreFile, "q1scores.dat");
  EXPECT_EQ(chosenSongName(), nullptr);
  buildBallSchedule();
  EXPECT_EQ(ballSchedule().ballCount, 959);
}

}  // namespace
