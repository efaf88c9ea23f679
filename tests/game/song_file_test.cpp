/*
 * Builds song files in memory, byte by byte, and checks that the readers take the good ones and
 * refuse each damaged one with a one-line reason. A file is a 32-byte header followed by title,
 * artist, chart and stream, back to back. The whole-file reader gives a view into the caller's
 * buffer, the title reader needs only the start of a file, and a separate check looks into the
 * stream's first page.
 */
#include "game/song_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ball_schedule.h"

namespace {

// Writes the lowest byte first: 300000 is 0x000493E0 and goes out as E0 93 04 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A song file laid out by hand, as the layout comment in song_file.h gives it.
struct Parts {
  uint32_t ticks = 300000;
  std::string title = "Night Drive";
  std::string artist = "Q";
  std::string chart = "#intro\n(0,0,800,0,G)\n\n(0,-35,800,0,R)(0,35,800,0,G)\n";
  // The Ogg magic and 60 filler bytes are enough for the whole-file reader; it does not look for
  // Vorbis in the stream.
  std::string stream = std::string("OggS") + std::string(60, '\x01');
};

std::vector<uint8_t> layOut(const Parts& p) {
  // Bytes 4 and 5 hold the version, 6 and 7 the header's size of 32. Six words follow, from the
  // ticks at byte 8 to the reserved word at byte 28, and they bring the header to those 32 bytes.
  std::vector<uint8_t> out = {'Q', 'S', 'N', 'G', 1, 0, 32, 0};
  put32(out, p.ticks);
  put32(out, static_cast<uint32_t>(p.title.size()));
  put32(out, static_cast<uint32_t>(p.artist.size()));
  put32(out, static_cast<uint32_t>(p.chart.size()));
  put32(out, static_cast<uint32_t>(p.stream.size()));
  put32(out, 0);
  for (const std::string* s : {&p.title, &p.artist, &p.chart, &p.stream}) out.insert(out.end(), s->begin(), s->end());
  return out;
}

TEST(SongFile, AWellFormedFileGivesItsPartsInPlace) {
  Parts parts;
  std::vector<uint8_t> file = layOut(parts);
  SongView song;
  SongFault fault;
  ASSERT_TRUE(readSongFile(file.data(), static_cast<uint32_t>(file.size()), song, fault)) << fault.text;
  EXPECT_EQ(song.roundTicks, 300000u);
  // The texts lie back to back in the file with no terminating zero, so they can only be read
  // together with their lengths.
  EXPECT_EQ(std::string(song.title, song.titleBytes), parts.title);
  EXPECT_EQ(std::string(song.artist, song.artistBytes), parts.artist);
  EXPECT_EQ(std::string(song.chart, song.chartBytes), parts.chart);
  // Comparing addresses shows that the stream is not copied: the file's buffer must outlive the
  // view.
  EXPECT_EQ(song.stream, file.data() + file.size() - parts.stream.size());
  EXPECT_EQ(song.streamBytes, parts.stream.size());
}

TEST(SongFile, EveryFaultIsRefusedInOneLineThatNamesIt) {
  // 13 characters of ball and then a full line's worth of spaces, so the line is 13 over the
  // limit.
  std::string longLine = "(0,0,800,0,G)" + std::string(kSongMaxChartLine, ' ') + "\n";
  std::string manyBalls;
  // Ten balls a line, with i running up to and including kMaxBalls: 1001 lines give 10,010 balls.
  // At 130 characters each line stays well within the length limit, so only the number of balls is
  // at fault.
  for (int32_t i = 0; i <= kMaxBalls; i += 10) manyBalls += std::string("(0,0,800,0,G)") + "(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)(0,0,800,0,G)\n";
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* expected;  // part of the line
  };
  // Changes a part before the layout, so the header's lengths still agree with the contents and
  // only the intended rule is broken.
  auto with = [](auto change) {
    Parts parts;
    change(parts);
    return layOut(parts);
  };
  std::vector<uint8_t> good = layOut(Parts{});
  // Changes one byte after the layout, for faults in the header itself.
  auto edited = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> file = good;
    file[at] = value;
    return file;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // The claim becomes 0x7F000040 bytes. The file is also shorter than that, yet the expected text
  // is the one about the window, so that limit has to be tested before the total length.
  std::vector<uint8_t> claimsHuge = edited(27, 0x7F);  // the stream length's top byte
  const Case cases[] = {
      {"empty", {}, "shorter than its header"},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "shorter than its header"},
      {"magic", edited(0, 'X'), "no QSNG magic"},
      {"version", edited(4, 2), "version 2"},
      {"header size", edited(6, 40), "header is damaged"},
      {"reserved word", edited(31, 1), "header is damaged"},
      {"truncated", truncated, "claims"},
      {"longer than it says", longer, "claims"},
      {"stream beyond the window", claimsHuge, "more than the"},
      {"too short", with([](Parts& p) { p.ticks = kSongMinTicks - 1; }), "a round lasts"},
      {"too long", with([](Parts& p) { p.ticks = kSongMaxTicks + 1; }), "a round lasts"},
      {"title too long", with([](Parts& p) { p.title = std::string(kSongMaxTextBytes + 1, 'x'); }), "longer than"},
      {"control character", with([](Parts& p) { p.artist = "a\nb"; }), "control character"},
      {"chart byte", with([](Parts& p) { p.chart = "(0,0,800,0,G)\n(0,0\x01"; }), "line 2 holds a byte 0x01"},
      {"chart NUL", with([](Parts& p) { p.chart = std::string("(0,0,800,0,G)\0", 14); }), "byte 0x00"},
      {"line over 999", with([&](Parts& p) { p.chart = "\n" + longLine; }), "line 2 is longer than 999"},
      {"over 10,000 balls", with([&](Parts& p) { p.chart = manyBalls; }), "more than 10000 balls"},
      {"stream not Ogg", with([](Parts& p) { p.stream = "RIFF....WAVE"; }), "not Ogg"},
      {"no stream", with([](Parts& p) { p.stream.clear(); }), "not Ogg"},
  };
  for (const Case& c : cases) {
    SongView song;
    SongFault fault;
    // The empty case may pass a null pointer with size 0, so the size has to be tested before any
    // byte is read.
    EXPECT_FALSE(readSongFile(c.file.data(), static_cast<uint32_t>(c.file.size()), song, fault)) << c.what;
    std::string line = fault.text;
    EXPECT_NE(line.find(c.expected), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
    // A refused file must not leave a half-filled view behind for the caller.
    EXPECT_EQ(song.chart, nullptr) << c.what << ": the view is left as it was";
  }
}

TEST(SongFile, AChartOfExactlyTheLimitsIsTaken) {
  std::string line = "(0,0,800,0,G)";
  // Fills up to the limit itself; the newline does not count towards the line's length.
  line += std::string(kSongMaxChartLine - line.size(), ' ');
  std::string chart = line + "\n";
  // Starts at 1 because the long first line already holds a ball, which makes kMaxBalls in all.
  for (int32_t balls = 1; balls < kMaxBalls; ++balls) chart += "(0,0,800,0,R)\n";
  SongFault fault;
  EXPECT_TRUE(checkSongChart(chart.data(), static_cast<uint32_t>(chart.size()), fault)) << fault.text;
  EXPECT_EQ(countChartBalls(chart.data(), static_cast<uint32_t>(chart.size())), kMaxBalls);
}

}  // namespace

namespace {

// A first Ogg page of one segment holding a Vorbis identification header.
std::string vorbisPage(uint8_t channels, uint32_t rate, const char* codec = "vorbis") {
  std::string page = std::string("OggS") + std::string(22, '\0') + std::string(1, '\x01') + std::string(1, '\x1e');
  page += '\x01';
  page += codec;
  page += std::string(4, '\0');
  page += static_cast<char>(channels);
  for (int shift = 0; shift < 32; shift += 8) page += static_cast<char>(rate >> shift);
  return page + std::string(14, '\0');
}

// The title screen reads only a file's head: its title and length come from
// there, with the header checked as a whole file's is; the stream's first
// page must open a 44,100 Hz stereo Vorbis stream.
TEST(SongFile, TheHeadGivesTheTitleAndTheStreamMustBeStereoAt44100Hz) {
  Parts parts;
  std::vector<uint8_t> file = layOut(parts);
  SongView song;
  SongFault fault;
  // The title has 11 letters, so the buffer ends right after it. The header claims far more than
  // that, which the whole-file reader would refuse and this one accepts.
  ASSERT_TRUE(readSongTitle(file.data(), kSongHeaderBytes + 11, song, fault)) << fault.text;
  EXPECT_EQ(std::string(song.title, song.titleBytes), "Night Drive");
  EXPECT_EQ(song.roundTicks, 300000u);
  // Five letters of the title are there, too few for the length the header gives.
  EXPECT_FALSE(readSongTitle(file.data(), kSongHeaderBytes + 5, song, fault));
  EXPECT_STREQ(fault.text, "the song file ends inside its title");
  file[4] = 2;
  EXPECT_FALSE(readSongTitle(file.data(), static_cast<uint32_t>(file.size()), song, fault));
  EXPECT_STREQ(fault.text, "song file version 2; this game reads version 1");

  const struct {
    std::string stream;
    const char* expected;  // null: taken
  } cases[] = {
      {vorbisPage(2, 44100), nullptr},
      {vorbisPage(1, 44100), "the song's stream is 44100 Hz with 1 channels, not 44,100 Hz stereo"},
      {vorbisPage(2, 22050), "the song's stream is 22050 Hz with 2 channels, not 44,100 Hz stereo"},
      {vorbisPage(2, 44100, "theora"), "the song's stream is not Ogg Vorbis"},
      {vorbisPage(2, 44100).substr(0, 40), "the song's stream is not Ogg Vorbis"},
      {"OggS", "the song's stream is not Ogg"},
  };
  // The codec name "theora" also has six letters, so only the name differs there. The cut at 40
  // bytes falls just before the rate. A bare "OggS" has the magic but no complete page header, and
  // gets the shorter message.
  for (const auto& c : cases) {
    SongView view;
    // The view only points at the case's string, which lives as long as the table does.
    view.stream = reinterpret_cast<const uint8_t*>(c.stream.data());
    view.streamBytes = static_cast<uint32_t>(c.stream.size());
    if (!c.expected) {
      EXPECT_TRUE(checkSongStream(view, fault)) << fault.text;
    } else {
      EXPECT_FALSE(checkSongStream(view, fault)) << c.expected;
      EXPECT_STREQ(fault.text, c.expected);
    }
  }
}

}  // namespace
