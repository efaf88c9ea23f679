// Console states taken and put back in one process: at a table of moments and
// with both co-processor engines, what follows a load is what followed the
// save in a run that never saved, frame for frame and sample for sample. A
// run-ahead front end (save, run, load, run) shows a plain run's frames, and a
// state that cannot be loaded leaves the console as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/coproc/engine.h"
#include "console/machine/console.h"
#include "console/machine/dsp.h"
#include "console/machine/frame_crc.h"
#include "console/session/console_state.h"
#include "console/session/game_memory.h"
#include "console/session/state_pack.h"
#include "coproc/decoder_services.h"
#include "game/ball_patterns.h"
#include "game/ball_schedule.h"
#include "game/game_state.h"
#include "imagery/noise.h"
#include "imagery/preset_table.h"
#include "game/high_scores.h"
#include "game/main_loop.h"
#include "imagery/ramp_presets.h"
#include "sprites/sprites.h"
#include "platform/input.h"
#include "sound/audio_output.h"
#include "sound/coproc_link.h"
#include "sound/shared_window.h"
#include "tests/e2e/game_memory_at_start.h"
#include "tests/e2e/sanitizer_build.h"

namespace {

// The controls of a frame: START at 5 (the slide into play), then the stick
// left, right and up in turns (the bar in play, the initials in the score
// table). A is never pressed: the table is never saved.
void inputFor(uint32_t frame) {
  uint8_t contacts = 0;
  if (frame > 120) contacts = (frame / 45) % 4 == 0 ? 0x01 : (frame / 45) % 4 == 1 ? 0x10 : (frame / 45) % 4 == 2 ? 0x04 : 0;
  consoleSetInput(contacts, frame == 5 ? kButtonStart : 0);
}

// A console powered on with the game started, that keeps every frame's CRC,
// every sample it plays, how much of it each flip had played, and the game's
// state machine at each flip.
struct Recorded {
  // By flip (index flip - 1), the loading frames included.
  std::vector<uint32_t> crcs;
  std::vector<size_t> soundAt;  // samples played by then
  std::vector<int32_t> states;
  std::vector<bool> editing;
  std::vector<int32_t> slides;
  std::vector<int16_t> sound;
};

class Session : public Recorded {
 public:
  // beforeStart runs on the console powered on, before the game starts.
  explicit Session(CoprocEngineKind engine, const std::function<void()>& beforeStart = {}) {
    gameMemoryAtStart().restore();
    ConsoleConfig config;
    config.timerStart = 0x12345;
    consolePowerOn(config);
    consoleStateSetHeapRefill(refillNoise);
    CoprocEngineSettings settings;
    settings.kind = engine;
    coprocEngineInstall(settings);
    dspSetPlayer([this](const int16_t* samples, uint32_t frames) {
      sound.insert(sound.end(), samples, samples + frames * 2);
    });
    consoleHooks().onFlip = [this](uint32_t, const uint16_t* shown) {
      dspHandOnPlayed();
      crcs.push_back(shown ? frameCrc32(shown) : 0);
      soundAt.push_back(sound.size());
      states.push_back(loopState().gameState);
      editing.push_back(highScoreEditing());
      slides.push_back(loopState().slideOffset);
    };
    if (beforeStart) beforeStart();
    started = gameStartup();
  }
  ~Session() {
    gameShutdown();
    coprocEngineHalt();
  }

  void runTo(uint32_t flips) {
    while (consoleFlipCount() < flips) {
      inputFor(consoleFlipCount());
      runFrame();
    }
  }
  // Drops what the frames from the given flip on recorded (after a load).
  void forgetFrom(uint32_t flips) {
    crcs.resize(flips);
    soundAt.resize(flips);
    states.resize(flips);
    editing.resize(flips);
    slides.resize(flips);
  }

  bool started = false;
};

// A round in play; in the sanitizer build, where the arm engine is some
// thirty times slower, a little after the music's cue.
constexpr uint32_t kInPlay = kSanitizerBuild ? 130 : 400;

struct Moment {
  std::string name;
  uint32_t flip;  // saved after this flip
};

// The moments of the run that matter: the title, the slide, the music's cue
// (the co-processor opens its stream), a round in play, the round's end (the
// music stops, the stream is closed and reopened) and the score table while
// the new entry's initials are edited.
std::vector<Moment> momentsOf(const Recorded& plain, bool wholeRound) {
  std::vector<Moment> moments = {{"title", 4}, {"slide into play", 40}};
  auto first = [&](auto test) -> uint32_t {
    for (size_t i = 0; i < plain.states.size(); ++i)
      if (test(i)) return static_cast<uint32_t>(i + 1);
    return 0;
  };
  moments.push_back({"music cue", first([&](size_t i) { return plain.states[i] == TitleToPlay && plain.slides[i] >= 270; })});
  moments.push_back({"in play", kInPlay});
  if (wholeRound) {
    moments.push_back({"round's end", first([&](size_t i) { return plain.states[i] == PlayToScores; })});
    const uint32_t editing = first([&](size_t i) { return plain.states[i] == Scores && plain.editing[i]; });
    moments.push_back({"initials edited", editing ? editing + 20 : 0});
  }
  return moments;
}

constexpr uint32_t kWander = 45;  // frames played between the save and the load
constexpr uint32_t kAfter = 90;   // frames compared after the load

// The heap tables as a console started at another moment holds them: a
// portable state has them refilled from the game's variables it carries.
void scrambleHeapTables() {
  for (size_t i = 0; i < consoleHeapBlockCount(); ++i) {
    const ConsoleHeapBlock block = consoleHeapBlock(i);
    for (size_t b = 0; b < block.size; ++b) block.data[b] = static_cast<uint8_t>(b * 7 + i);
  }
}

// The last flip of a whole round and its score table, a little after the
// initials' editing began.
constexpr uint32_t kWholeRoundFlips = 7800;

void roundTrips(CoprocEngineKind engine, bool wholeRound) {
  Recorded plain;
  {
    Session run(engine);
    ASSERT_TRUE(run.started);
    run.runTo(wholeRound ? kWholeRoundFlips : kInPlay + kWander + kAfter);
    plain = run;
  }
  const std::vector<Moment> moments = momentsOf(plain, wholeRound);
  for (const Moment& m : moments) ASSERT_GT(m.flip, 2u) << m.name << " was not reached";
  if (wholeRound) {
    ASSERT_EQ(plain.states.back(), Scores);
  }
  for (const StateForm form : {StateForm::SameInstance, StateForm::Portable}) {
    for (const Moment& m : moments) {
      SCOPED_TRACE(m.name + (form == StateForm::Portable ? ", portable" : ", same instance"));
      ASSERT_LE(m.flip + kWander + kAfter, plain.crcs.size());
      Session session(engine);
      session.runTo(m.flip);
      std::vector<uint8_t> state;
      std::string error;
      ASSERT_TRUE(consoleStateSave(state, form, error)) << error;
      ASSERT_EQ(session.soundAt.back(), plain.soundAt[m.flip - 1]);
      session.runTo(m.flip + kWander);
      if (form == StateForm::Portable) scrambleHeapTables();
      ASSERT_TRUE(consoleStateLoad(state.data(), state.size(), error)) << error;
      ASSERT_EQ(consoleFlipCount(), m.flip);
      session.forgetFrom(m.flip);
      const size_t soundAtLoad = session.sound.size();
      session.runTo(m.flip + kAfter);
      for (uint32_t f = m.flip; f < m.flip + kAfter; ++f)
        ASSERT_EQ(session.crcs[f], plain.crcs[f]) << "frame " << f + 1;
      const size_t heard = session.sound.size() - soundAtLoad;
      const size_t from = plain.soundAt[m.flip - 1];
      ASSERT_EQ(heard, plain.soundAt[m.flip + kAfter - 1] - from);
      for (size_t i = 0; i < heard; ++i)
        ASSERT_EQ(session.sound[soundAtLoad + i], plain.sound[from + i]) << "sample " << i << " after the load";
    }
  }
}

#ifndef STATE_WHOLE_ROUND_ARM
TEST(StateRoundTrip, NativeEngineThroughAWholeRound) { roundTrips(CoprocEngineKind::Native, true); }
TEST(StateRoundTrip, ArmEngineThroughTheStartOfARound) { roundTrips(CoprocEngineKind::Arm, false); }

// A front end that runs one frame ahead: each frame it saves, runs the frame
// it shows, goes back to the state and runs the frame for real. The frames
// shown are a plain run's, one ahead, and the frames and sound kept are a
// plain run's.
TEST(StateRunAhead, ShowsAPlainRunsFramesOneAhead) {
  constexpr uint32_t kFrom = 100, kTo = kSanitizerBuild ? 160 : 400;
  for (const CoprocEngineKind engine : {CoprocEngineKind::Native, CoprocEngineKind::Arm}) {
    SCOPED_TRACE(engine == CoprocEngineKind::Native ? "native" : "arm");
    Recorded plain;
    {
      Session run(engine);
      run.runTo(kTo + 1);
      plain = run;
    }
    Session session(engine);
    session.runTo(kFrom);
    std::vector<uint8_t> state;
    std::vector<uint32_t> shown;
    std::string error;
    while (consoleFlipCount() < kTo) {
      const uint32_t flip = consoleFlipCount();
      state.clear();
      ASSERT_TRUE(consoleStateSave(state, StateForm::SameInstance, error)) << error;
      const size_t heard = session.sound.size();
      session.runTo(flip + 1);
      shown.push_back(session.crcs.back());
      ASSERT_TRUE(consoleStateLoad(state.data(), state.size(), error)) << error;
      session.forgetFrom(flip);
      session.sound.resize(heard);
      session.runTo(flip + 1);
    }
    for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], plain.crcs[kFrom + i]) << "shown " << kFrom + i + 1;
    ASSERT_EQ(session.crcs.size(), kTo);
    for (uint32_t f = 0; f < kTo; ++f) ASSERT_EQ(session.crcs[f], plain.crcs[f]) << "frame " << f + 1;
    const size_t samples = plain.soundAt[kTo - 1];
    ASSERT_EQ(session.sound.size(), samples);
    EXPECT_TRUE(std::equal(session.sound.begin(), session.sound.end(), plain.sound.begin()));
  }
}

// The quick form keeps the music stream once per content: a load across a
// stream set-up with other bytes (a song changed) puts the state's music
// back, and the round plays on as if never left; each state brings back its
// own. A quick state from before a power-on is refused.
TEST(StateRunAhead, AQuickLoadAcrossAStreamSetUpPutsItsMusicBack) {
  for (const CoprocEngineKind engine : {CoprocEngineKind::Native, CoprocEngineKind::Arm}) {
    SCOPED_TRACE(engine == CoprocEngineKind::Native ? "native" : "arm");
    Recorded plain;
    {
      Session run(engine);
      run.runTo(kInPlay + kAfter);
      plain = run;
    }
    std::vector<uint8_t> before, after;
    std::string error;
    std::vector<uint8_t> song, other;
    {
      Session session(engine);
      session.runTo(kInPlay);
      ASSERT_TRUE(consoleStateSave(before, StateForm::SameInstance, error)) << error;
      const SoundControlBlock* block = soundControlBlock();
      ASSERT_GT(block->musicLength, 0);
      const uint8_t* music = consoleSharedWindow() + block->musicAddress;
      song.assign(music, music + block->musicLength);
      other = song;
      for (size_t i = 0; i < other.size(); i += 97) other[i] ^= 0x5A;
      soundUploadMusicStream(other.data(), static_cast<uint32_t>(other.size()));
      session.runTo(kInPlay + kWander);
      ASSERT_TRUE(consoleStateSave(after, StateForm::SameInstance, error)) << error;

      ASSERT_TRUE(consoleStateLoad(before.data(), before.size(), error)) << error;
      session.forgetFrom(kInPlay);
      const size_t soundAtLoad = session.sound.size();
      session.runTo(kInPlay + kAfter);
      for (uint32_t f = kInPlay; f < kInPlay + kAfter; ++f) ASSERT_EQ(session.crcs[f], plain.crcs[f]) << "frame " << f + 1;
      const size_t from = plain.soundAt[kInPlay - 1];
      ASSERT_EQ(session.sound.size() - soundAtLoad, plain.soundAt[kInPlay + kAfter - 1] - from);
      EXPECT_TRUE(std::equal(session.sound.begin() + static_cast<long>(soundAtLoad), session.sound.end(),
                             plain.sound.begin() + static_cast<long>(from)))
          << "the music after the load";

      const struct {
        const char* name;
        const std::vector<uint8_t>& state;
        const std::vector<uint8_t>& music;
      } loads[] = {{"the later state", after, other}, {"the earlier state", before, song}, {"the earlier again", before, song}};
      for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        ASSERT_TRUE(consoleStateLoad(load.state.data(), load.state.size(), error)) << error;
        EXPECT_TRUE(std::equal(load.music.begin(), load.music.end(), consoleSharedWindow() + block->musicAddress));
      }
    }
    Session powerOn(engine);
    powerOn.runTo(kInPlay);
    EXPECT_FALSE(consoleStateLoad(before.data(), before.size(), error));
    EXPECT_NE(error.find("another process or power-on"), std::string::npos) << error;
  }
}

// The real clock, with the co-processor on a thread of its own (the window's
// way): the thread stops while a state is taken or put back and goes on
// after, and the music plays on from the state.
TEST(StateRealClock, TheCoprocessorsThreadStopsForAStateAndGoesOn) {
  for (const CoprocEngineKind engine : {CoprocEngineKind::Native, CoprocEngineKind::Arm}) {
    SCOPED_TRACE(engine == CoprocEngineKind::Native ? "native" : "arm");
    gameMemoryAtStart().restore();
    ConsoleConfig config;
    config.clock = ClockKind::Real;
    consolePowerOn(config);
    CoprocEngineSettings settings;
    settings.kind = engine;
    coprocEngineInstall(settings);
    std::vector<int16_t> sound;
    dspSetPlayer([&](const int16_t* samples, uint32_t frames) { sound.insert(sound.end(), samples, samples + frames * 2); });
    ASSERT_TRUE(gameStartup());
    auto runTo = [](uint32_t flips) {
      while (consoleFlipCount() < flips) {
        inputFor(consoleFlipCount());
        runFrame();
      }
    };
    runTo(160);
    for (const StateForm form : {StateForm::SameInstance, StateForm::Portable}) {
      std::vector<uint8_t> state;
      std::string error;
      const uint32_t saved = consoleFlipCount();
      ASSERT_TRUE(consoleStateSave(state, form, error)) << error;
      runTo(saved + 10);
      ASSERT_TRUE(consoleStateLoad(state.data(), state.size(), error)) << error;
      EXPECT_EQ(consoleFlipCount(), saved);
      // The real clock: a busy machine (or a sanitizer build) may keep the
      // co-processor's thread from the music for a while, so the music is
      // waited for up to ten seconds of play, not a fixed number of frames.
      const size_t heard = sound.size();
      auto musicSinceLoad = [&] {
        return std::any_of(sound.begin() + static_cast<long>(heard), sound.end(), [](int16_t v) { return v != 0; });
      };
      for (uint32_t until = saved + 10; until <= saved + 300 && !musicSinceLoad(); until += 10) runTo(until);
      EXPECT_TRUE(musicSinceLoad()) << "the music goes on after the load";
    }
    gameShutdown();
    coprocEngineHalt();
  }
}

// The variables a state carries are the game's own, all of them and no more:
// the frame loop's are inside the gathered regions; the const tables that
// hold addresses (made writable only while the loader relocates them) and
// the variables that hold what the host made are not.
TEST(StateGameMemory, TheGameVariablesAreGatheredAndReadOnlyDataIsNot) {
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  auto inside = [&](const void* p) {
    const auto* byte = static_cast<const uint8_t*>(p);
    for (const GameMemoryRegion& r : regions)
      if (byte >= r.begin && byte < r.begin + r.size) return true;
    return false;
  };
  EXPECT_GT(regions[0].size, 0u);
  EXPECT_GT(regions[1].size, 1u << 20) << "the ball schedule and the canvas alone are larger";
  EXPECT_TRUE(inside(&loopState()));
  EXPECT_TRUE(inside(&ballSchedule()));
  EXPECT_FALSE(inside(&kRampPresets[0])) << "a const table of the presets";
  EXPECT_FALSE(inside(&ballPatternLines[0])) << "a const table of the patterns";
}

// The tables only the start-up writes lie apart, in whole pages of 64 KiB,
// write-protected from the first frame's flip to the next power-on (a write
// meanwhile faults at once). A portable state of one start-up plays on in the
// next, where other tables lie (another seed makes other glyph ramps): it
// puts its own back, protected as before, and quick states go on from there.
TEST(StateGameMemory, TheStartUpsTablesAreWriteProtectedUntilTheNextPowerOn) {
  const GameMemoryRegion tables = gameStartupTables();
  ASSERT_GT(tables.size, 1u << 20) << "the glyph planes and the square roots alone are larger";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tables.begin) % (64u << 10), 0u);
  EXPECT_EQ(tables.size % (64u << 10), 0u);
  auto inTables = [&](const void* p) {
    const auto* byte = static_cast<const uint8_t*>(p);
    return byte >= tables.begin && byte < tables.begin + tables.size;
  };
  EXPECT_TRUE(inTables(glyphFrame(1, 0)));
  EXPECT_TRUE(inTables(ballGlowSprite(0)));
  EXPECT_TRUE(inTables(&whiteRamp()));
  GameMemoryRegion regions[kGameMemoryRegions];
  gameMemoryRegions(regions);
  for (const GameMemoryRegion& r : regions)
    EXPECT_TRUE(r.begin + r.size <= tables.begin || r.begin >= tables.begin + tables.size);

  constexpr uint32_t kSaved = 100, kPlayed = 60;
  Recorded plain;
  std::vector<uint8_t> portable, quick;
  std::string error;
  {
    Session run(CoprocEngineKind::Native);
    EXPECT_FALSE(gameStartupTablesProtected()) << "before the first frame's flip";
    run.runTo(kStartUpFlips + 1);
    EXPECT_TRUE(gameStartupTablesProtected());
    EXPECT_DEATH(const_cast<uint16_t*>(glyphFrame(1, 0))[0] ^= 1, "");
    run.runTo(kSaved);
    ASSERT_TRUE(consoleStateSave(portable, StateForm::Portable, error)) << error;
    run.runTo(kSaved + kPlayed);
    plain = run;
  }
  Session session(CoprocEngineKind::Native);
  session.runTo(kStartUpFlips + 1);
  protectGameStartupTables(false);
  std::memset(tables.begin, 0x5a, tables.size);
  protectGameStartupTables(true);
  ASSERT_TRUE(consoleStateLoad(portable.data(), portable.size(), error)) << error;
  EXPECT_TRUE(gameStartupTablesProtected());
  session.forgetFrom(kSaved);
  ASSERT_TRUE(consoleStateSave(quick, StateForm::SameInstance, error)) << error;
  session.runTo(kSaved + kPlayed / 2);
  ASSERT_TRUE(consoleStateLoad(quick.data(), quick.size(), error)) << error;
  session.forgetFrom(kSaved);
  session.runTo(kSaved + kPlayed);
  for (uint32_t f = kSaved; f < kSaved + kPlayed; ++f) ASSERT_EQ(session.crcs[f], plain.crcs[f]) << "frame " << f + 1;
  consolePowerOn(ConsoleConfig{});
  EXPECT_FALSE(gameStartupTablesProtected()) << "a power-on lets the start-up write them again";
}

// The console's whole state as the quick form takes it, less its header,
// with the bytes it names instead of copying (the heap's tables, the music,
// the start-up's tables).
std::vector<uint8_t> consoleNow() {
  std::vector<uint8_t> state;
  std::string error;
  EXPECT_TRUE(consoleStateSave(state, StateForm::SameInstance, error)) << error;
  std::vector<uint8_t> now(state.begin() + kStateHeaderBytes, state.end());
  for (size_t i = 0; i < consoleHeapBlockCount(); ++i)
    now.insert(now.end(), consoleHeapBlock(i).data, consoleHeapBlock(i).data + consoleHeapBlock(i).size);
  now.insert(now.end(), consoleSharedWindow() + kWindowMusic, consoleSharedWindow() + kWindowMusicEnd);
  const GameMemoryRegion tables = gameStartupTables();
  now.insert(now.end(), tables.begin, tables.begin + tables.size);
  return now;
}

uint32_t crcOf(const std::vector<uint8_t>& bytes, size_t from) {
  return crc32Update(0, bytes.data() + from, bytes.size() - from);
}

// Damaged and foreign states, in the process that runs the console: each is
// refused in one line, and the console is as it was, to the last byte.
TEST(StateRefusal, ADamagedStateLeavesTheConsoleAsItWas) {
  Session session(CoprocEngineKind::Native);
  session.runTo(200);
  std::vector<uint8_t> portable, quick;
  std::string error;
  ASSERT_TRUE(consoleStateSave(portable, StateForm::Portable, error)) << error;
  ASSERT_TRUE(consoleStateSave(quick, StateForm::SameInstance, error)) << error;
  session.runTo(230);
  const std::vector<uint8_t> before = consoleNow();

  // A portable state whose body is changed behind a checksum made anew: the
  // parts are read as the body says. The decoder's position (the stream's
  // address) lies just before the body's last byte (no recording).
  auto rebody = [&](std::function<void(std::vector<uint8_t>&)> change) {
    StateHeader header;
    std::string why;
    EXPECT_TRUE(decodeStateHeader(portable.data(), portable.size(), header, why)) << why;
    std::vector<uint8_t> body, packed;
    EXPECT_TRUE(unpackState(header.packing, portable.data() + kStateHeaderBytes, header.packedBytes,
                            header.bodyBytes, body, why))
        << why;
    change(body);
    const uint8_t packing = packState(body, packed);
    const std::vector<uint8_t>& out = packing == kStatePackStored ? body : packed;
    std::vector<uint8_t> state(portable.begin(), portable.begin() + kStateHeaderBytes);
    state[7] = packing;
    const uint32_t sizes[3] = {static_cast<uint32_t>(body.size()), static_cast<uint32_t>(out.size()),
                               crc32Update(0, out.data(), out.size())};
    std::memcpy(&state[16], sizes, sizeof sizes);
    state.insert(state.end(), out.begin(), out.end());
    return state;
  };

  struct Case {
    std::string name;
    std::vector<uint8_t> state;
    const char* says;
  };
  auto changed = [](std::vector<uint8_t> s, size_t at, uint8_t x) {
    s[at] ^= x;
    return s;
  };
  auto cut = [](std::vector<uint8_t> s, size_t size) {
    s.resize(size);
    return s;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not a quibbo state"},
      {"the header cut", cut(portable, 40), "cut short"},
      {"the body cut", cut(portable, portable.size() - 1), "cut short"},
      {"a byte past the end", [&] { auto s = portable; s.push_back(0); return s; }(), "past its end"},
      {"a flipped body byte", changed(portable, portable.size() - 100, 0x08), "checksum"},
      {"another format", changed(portable, 4, 0x02), "format"},
      {"another architecture", changed(portable, 10, 0x07), "made on"},
      {"another build", changed(portable, 36, 0x10), "another build"},
      {"the other engine", changed(portable, 9, 0x01), "arm co-processor engine"},
      {"the other clock", changed(portable, 8, 0x01), "real clock"},
      {"another front end", changed(portable, 48, 'x'), "another front end"},
      {"a huge body", changed(portable, 19, 0x40), "absurd size"},
      {"a quick state of another power-on", changed(quick, 46, 0x01), "another process"},
      {"a quick state cut", cut(quick, quick.size() - 4096), "cut short"},
      {"a body cut behind its checksum", rebody([](std::vector<uint8_t>& b) { b.erase(b.end() - std::min<size_t>(9, b.size()), b.end()); }), "damaged"},
      {"a body with bytes to spare", rebody([](std::vector<uint8_t>& b) { b.insert(b.end() - 1, 8, 0); }), "damaged"},
      {"a music stream elsewhere",
       rebody([](std::vector<uint8_t>& b) { b[b.size() - 1 - sizeof(DecoderPosition) + 2] ^= 0x10; }),
       "does not decode as it did"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(consoleStateLoad(c.state.data(), c.state.size(), why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    const std::vector<uint8_t> after = consoleNow();
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(crcOf(after, 0), crcOf(before, 0)) << "the console changed";
  }
  // And the states themselves still load.
  EXPECT_TRUE(consoleStateLoad(portable.data(), portable.size(), error)) << error;
  EXPECT_EQ(consoleFlipCount(), 200u);
}

// A portable state carries the heap tables as checksums: a console with other
// tables whose refill makes others again, or that has none, refuses it in one
// line and is as it was; without a refill the tables travel whole and load
// anywhere.
void refillOtherwise() {
  refillNoise();
  consoleHeapBlock(consoleHeapBlockCount() - 1).data[100] ^= 0x01;
}

TEST(StateRefusal, TablesThatRefillOtherwiseRefuseTheState) {
  Session session(CoprocEngineKind::Native);
  session.runTo(200);
  std::vector<uint8_t> refilled, whole;
  std::string error;
  ASSERT_TRUE(consoleStateSave(refilled, StateForm::Portable, error)) << error;
  consoleStateSetHeapRefill(nullptr);
  ASSERT_TRUE(consoleStateSave(whole, StateForm::Portable, error)) << error;
  EXPECT_GT(whole.size(), refilled.size() + (512u << 10)) << "the tables travel as checksums";
  std::vector<std::vector<uint8_t>> tables;
  for (size_t i = 0; i < consoleHeapBlockCount(); ++i)
    tables.emplace_back(consoleHeapBlock(i).data, consoleHeapBlock(i).data + consoleHeapBlock(i).size);
  auto tablesAsSaved = [&] {
    for (size_t i = 0; i < tables.size(); ++i)
      if (!std::equal(tables[i].begin(), tables[i].end(), consoleHeapBlock(i).data)) return false;
    return true;
  };
  session.runTo(230);
  scrambleHeapTables();  // as a console started at another moment has them
  const std::vector<uint8_t> before = consoleNow();

  struct Case {
    const char* name;
    void (*refill)();
    const char* says;
  };
  const Case cases[] = {
      {"a refill that makes other tables", refillOtherwise, "differ from those it was taken with"},
      {"no refill", nullptr, "cannot refill them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    consoleStateSetHeapRefill(c.refill);
    std::string why;
    EXPECT_FALSE(consoleStateLoad(refilled.data(), refilled.size(), why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    ASSERT_EQ(crcOf(consoleNow(), 0), crcOf(before, 0)) << "the console changed";
  }
  for (void (*refill)() : {static_cast<void (*)()>(nullptr), refillNoise}) {
    consoleStateSetHeapRefill(refill);
    const std::vector<uint8_t>& state = refill ? refilled : whole;
    scrambleHeapTables();
    ASSERT_TRUE(consoleStateLoad(state.data(), state.size(), error)) << error;
    EXPECT_EQ(consoleFlipCount(), 200u);
    EXPECT_TRUE(tablesAsSaved()) << (refill ? "refilled" : "carried whole");
  }
}

// The co-processor's program goes as the checksums of its pages that are as
// the game copied them before the release: a console whose start put another
// program there refuses the state in one line and is as it was.
TEST(StateRefusal, AnotherProgramInTheWindowRefusesTheState) {
  constexpr uint32_t kBeyondTheImage = 0xC0000;  // below the stack, never written by the native engine
  std::vector<uint8_t> state;
  std::string error;
  {
    Session other(CoprocEngineKind::Native, [] { consoleSharedWindow()[kBeyondTheImage] = 0x5a; });
    other.runTo(60);
    ASSERT_TRUE(consoleStateSave(state, StateForm::Portable, error)) << error;
  }
  Session session(CoprocEngineKind::Native);
  session.runTo(60);
  const std::vector<uint8_t> before = consoleNow();
  EXPECT_FALSE(consoleStateLoad(state.data(), state.size(), error));
  EXPECT_NE(error.find("co-processor program differs"), std::string::npos) << error;
  ASSERT_EQ(crcOf(consoleNow(), 0), crcOf(before, 0)) << "the console changed";
}

#else
// The arm engine's round's end and score table: minutes of emulated sound.
TEST(StateRoundTrip, ArmEngineThroughAWholeRound) { roundTrips(CoprocEngineKind::Arm, true); }
#endif

}  // namespace
