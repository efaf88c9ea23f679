/*
 * Drives parseLauncherOptions with command lines written out in the tests, and checks the fields
 * it fills, the defaults it leaves and the exact wording of its refusals. A small helper puts the
 * program name in front, so the lists hold only what a player would type. Every parse fills a
 * fresh LauncherOptions, so a value set by one command line cannot satisfy the check of another.
 * The error string is sometimes shared within a test, and is compared only straight after a parse
 * that failed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/session/launcher_options.h"

namespace {

// Takes the list by value, so the name inserted as argument 0 goes into a copy. Unlike a real argv
// there is no null pointer after the last entry: the parser has to stop by the count.
bool parse(std::vector<const char*> args, LauncherOptions& options, std::string& error) {
  args.insert(args.begin(), "quibbo");
  return parseLauncherOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(LauncherOptions, HeadlessImpliesTheVirtualClockUnlessTold) {
  LauncherOptions a, b, c;
  std::string error;
  ASSERT_TRUE(parse({}, a, error));
  EXPECT_EQ(a.clock, ClockKind::Real);
  ASSERT_TRUE(parse({"--headless"}, b, error));
  EXPECT_EQ(b.clock, ClockKind::Virtual);
  // The explicit clock comes before --headless, so a parser in which --headless simply overwrote
  // the clock would fail here.
  ASSERT_TRUE(parse({"--clock", "real", "--headless"}, c, error));
  EXPECT_EQ(c.clock, ClockKind::Real);
}

TEST(LauncherOptions, SoundAndCoprocessorChoices) {
  LauncherOptions o;
  std::string error;
  // --mute stands between two options that take a value; if it took one as well, --coproc would be
  // swallowed.
  ASSERT_TRUE(parse({"--audio-out", "round.wav", "--mute", "--coproc", "arm"}, o, error)) << error;
  EXPECT_EQ(o.audioOutPath, "round.wav");
  EXPECT_TRUE(o.mute);
  EXPECT_EQ(o.coproc, CoprocEngineKind::Arm);
  LauncherOptions d;
  ASSERT_TRUE(parse({}, d, error));
  EXPECT_EQ(d.coproc, CoprocEngineKind::Native);
  EXPECT_FALSE(d.mute);
  LauncherOptions bad;
  EXPECT_FALSE(parse({"--coproc", "thumb"}, bad, error));
}

TEST(LauncherOptions, FocusPauseAndStatistics) {
  LauncherOptions d, o;
  std::string error;
  ASSERT_TRUE(parse({}, d, error));
  EXPECT_FALSE(d.noFocusPause) << "losing focus pauses by default";
  EXPECT_FALSE(d.stats);
  ASSERT_TRUE(parse({"--no-focus-pause", "--stats"}, o, error)) << error;
  EXPECT_TRUE(o.noFocusPause);
  EXPECT_TRUE(o.stats);
}

TEST(LauncherOptions, NumbersAreDecimalOrHex) {
  // A leading zero does not mean octal: "010" is 10, not 8. The prefix works in either case, and
  // the largest 32-bit value is still accepted.
  const std::pair<const char*, uint32_t> good[] = {
      {"0", 0}, {"12345", 12345}, {"0xfff00000", 0xFFF00000u}, {"0XFFFFFFFF", 0xFFFFFFFFu}, {"010", 10}};
  for (const auto& [text, value] : good) {
    LauncherOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--timer-start", text}, o, error)) << text << ": " << error;
    // The first value is 0, so the flag has to be set even for a zero start.
    EXPECT_TRUE(o.timerStartGiven);
    EXPECT_EQ(o.timerStart, value) << text;
  }
  // strtoull would take the blank, the signs and the wrap-around.
  const char* const bad[] = {"", "-1", "0x100000000", "12ab", "4294967296", " 5", "+5", "-0", " -1",
                             "-18446744073709551615", "0x", "0x-1", "5 "};
  // 0x100000000 and 4294967296 are both 2^32, one past the range. Through strtoull
  // "-18446744073709551615" would wrap to 1 and look like a good number.
  for (const char* text : bad) {
    LauncherOptions o;
    std::string error;
    EXPECT_FALSE(parse({"--timer-start", text}, o, error)) << text;
  }
}

TEST(LauncherOptions, RecordReplayAndThePauseHook) {
  LauncherOptions o;
  std::string error;
  // Each half may have its own base: 0x1F4 is 256 + 240 + 4 = 500.
  ASSERT_TRUE(parse({"--record", "s.qrp", "--pause-at", "120,0x1F4", "--headless"}, o, error)) << error;
  EXPECT_EQ(o.recordPath, "s.qrp");
  EXPECT_EQ(o.pauseAtFrame, 120u);
  EXPECT_EQ(o.pauseMs, 500u);
  LauncherOptions p;
  ASSERT_TRUE(parse({"--replay", "best", "--headless", "--hash"}, p, error)) << error;
  EXPECT_EQ(p.replayName, "best");
  LauncherOptions k;
  // A repeated option adds to the list in order. Without the third part the key is held for one
  // flip, and a key name may contain a space.
  ASSERT_TRUE(parse({"--press-at", "40,F5", "--press-at", "0x50,Keypad 8,12"}, k, error)) << error;
  ASSERT_EQ(k.keyPresses.size(), 2u);
  EXPECT_EQ(k.keyPresses[0].flip, 40u);
  EXPECT_EQ(k.keyPresses[0].key, "F5");
  EXPECT_EQ(k.keyPresses[0].heldFlips, 1u);
  EXPECT_EQ(k.keyPresses[1].flip, 80u);
  EXPECT_EQ(k.keyPresses[1].key, "Keypad 8");
  EXPECT_EQ(k.keyPresses[1].heldFlips, 12u);
  LauncherOptions d;
  ASSERT_TRUE(parse({"--drop-at", "30,/music/a, b.ogg", "--drop-at", "31,c.qsong"}, d, error)) << error;
  ASSERT_EQ(d.fileDrops.size(), 2u);
  EXPECT_EQ(d.fileDrops[0].flip, 30u);
  EXPECT_EQ(d.fileDrops[0].path, "/music/a, b.ogg") << "the name is all after the first comma";
  EXPECT_EQ(d.fileDrops[1].path, "c.qsong");
  LauncherOptions s;
  // --save-state-at takes the frame and the file as two arguments, not joined by a comma as in
  // --press-at and --drop-at.
  ASSERT_TRUE(parse({"--save-state-at", "300", "a.qst", "--load-state", "b.qst", "--frames", "9"}, s, error)) << error;
  EXPECT_EQ(s.saveStateAt, 300u);
  EXPECT_EQ(s.saveStatePath, "a.qst");
  EXPECT_EQ(s.loadStatePath, "b.qst");
  EXPECT_EQ(s.frames, 9u) << "the file was taken, not the next option";
}

TEST(LauncherOptions, TheConsoleBuildOnTheEmulatedMainProcessor) {
  LauncherOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--device-image", "dist/gp2x/quibbo.gpe", "--device-calls", "--headless"}, o, error)) << error;
  EXPECT_EQ(o.deviceImage, "dist/gp2x/quibbo.gpe");
  EXPECT_TRUE(o.deviceCalls);
  EXPECT_FALSE(o.deviceCycles);
  LauncherOptions c;
  // --device-cost has to switch on deviceCycles by itself, while --device-calls above leaves it
  // off.
  ASSERT_TRUE(parse({"--device-image", "q.gpe", "--device-cost", "cost.txt"}, c, error)) << error;
  EXPECT_TRUE(c.deviceCycles) << "figures come from the cycle-timed run";
  EXPECT_EQ(c.deviceCostPath, "cost.txt");
  LauncherOptions bad;
  EXPECT_FALSE(parse({"--device-image"}, bad, error));
  EXPECT_EQ(error, "--device-image needs a file");
}

TEST(LauncherOptions, ErrorsNameTheOption) {
  // Text from the command line is quoted with control and non-ASCII bytes as \xHH, so the sequence
  // that would clear a terminal is shown as text. The long clock value is cut after its first 24
  // bytes and ends in dots.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"--frames"}, "--frames needs a number"},
      {{"--frames", "0"}, "--frames: bad number '0'"},
      {{"--clock", "fast"}, "--clock takes real or virtual, not 'fast'"},
      {{"--bogus"}, "unknown option --bogus (see --help)"},
      {{"--scale", "99"}, "--scale takes 1 to 16"},
      {{"--data-dir", ""}, "--data-dir needs a directory"},
      {{"--input", ""}, "--input needs a file"},
      {{"--clock", "\x1b[2Jreal-time-and-then-some-more"}, "--clock takes real or virtual, not '\\x1B[2Jreal-time-and-then-s...'"},
      {{"--\xff\xfe"}, "unknown option --\\xFF\\xFE (see --help)"},
      {{"--pause-at", "30"}, "--pause-at takes FRAME,MS, not '30'"},
      {{"--pause-at", "0,500"}, "--pause-at takes FRAME,MS, not '0,500'"},
      {{"--press-at", "40"}, "--press-at takes FRAME,KEY[,FLIPS], not '40'"},
      {{"--press-at", "40,"}, "--press-at takes FRAME,KEY[,FLIPS], not '40,'"},
      {{"--press-at", "40,F5,0"}, "--press-at takes FRAME,KEY[,FLIPS], not '40,F5,0'"},
      {{"--press-at", "x,F5"}, "--press-at takes FRAME,KEY[,FLIPS], not 'x,F5'"},
      {{"--drop-at", "30"}, "--drop-at takes FRAME,FILE, not '30'"},
      {{"--drop-at", "30,"}, "--drop-at takes FRAME,FILE, not '30,'"},
      {{"--save-state-at", "2", "a.qst"}, "--save-state-at: frame 3 or later (the first two are the game's loading frames)"},
      {{"--save-state-at", "30"}, "--save-state-at needs a frame and a file"},
      {{"--load-state", ""}, "--load-state needs a file"},
      {{"--replay", "best", "--load-state", "a.qst"},
       "--replay plays a session from its start (no --load-state or --save-state-at)"},
      {{"--replay", "best", "--input", "x.txt"},
       "--replay takes the clock, timer start and inputs from the file (no --clock, --timer-start, "
       "--input, --record or --frames)"},
      {{"--replay", "last", "--clock", "real"},
       "--replay takes the clock, timer start and inputs from the file (no --clock, --timer-start, "
       "--input, --record or --frames)"},
  };
  // The last three cases hold options that are valid alone and clash with --replay. Real is
  // already the default clock, yet naming it is refused, so what counts is that the option was
  // given, not its value.
  for (const auto& [args, message] : cases) {
    LauncherOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error));
    EXPECT_EQ(error, message);
  }
}

}  // namespace
