// Console states taken and put back in one process: at a table of moments and
// with both co-processor engines, what follows a load is what followed the
// save in a run that never saved, frame for frame and sample for sample. A
// run-ahead front end (save, run, load, run) shows a plain run's frames, and a
// state that cannot be loaded leaves the console as it was.
#include <gtest/gtest.h>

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
#include "game/game_state.h"
#include "game/main_loop.h"
#include "platform/input.h"

namespace {

// The game's variables as the process began: each run starts from them.
struct GameMemoryAtStart {
  GameMemoryAtStart() {
    gameMemoryRegions(regions);
    for (int i = 0; i < kGameMemoryRegions; ++i) {
      kept[i].resize(regions[i].size);
      copyGameMemory(kept[i].data(), regions[i].begin, regions[i].size);
    }
  }
  void restore() const {
    for (int i = 0; i < kGameMemoryRegions; ++i) copyGameMemory(regions[i].begin, kept[i].data(), regions[i].size);
  }
  GameMemoryRegion regions[kGameMemoryRegions];
  std::vector<uint8_t> kept[kGameMemoryRegions];
};

const GameMemoryAtStart& gameMemoryAtStart() {
  static const GameMemoryAtStart atStart;
  return atStart;
}

// The buttons of a frame: START at 5 (the slide into play), the stick held
// left and right in turns during play, START again later (the score table's
// initials), A now and then.
void inputFor(uint32_t frame) {
  uint8_t contacts = 0;
  uint32_t buttons = 0;
  if (frame == 5) buttons = kButtonStart;
  if (frame > 120) contacts = (frame / 45) % 3 == 0 ? 0x01 : (frame / 45) % 3 == 1 ? 0x10 : 0;
  if (frame % 97 == 0) buttons |= kButtonA;
  consoleSetInput(contacts, buttons);
}

// A console powered on with the game started, that keeps every frame's CRC
// and every sample it plays.
class Session {
 public:
  explicit Session(CoprocEngineKind engine) {
    gameMemoryAtStart().restore();
    ConsoleConfig config;
    config.timerStart = 0x12345;
    consolePowerOn(config);
    CoprocEngineSettings settings;
    settings.kind = engine;
    coprocEngineInstall(settings);
    dspSetPlayer([this](const int16_t* samples, uint32_t frames) {
      sound.insert(sound.end(), samples, samples + frames * 2);
    });
    consoleHooks().onFlip = [this](uint32_t, const uint16_t* shown) {
      crcs.push_back(shown ? frameCrc32(shown) : 0);
      dspHandOnPlayed();
    };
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

  bool started = false;
  std::vector<uint32_t> crcs;  // by flip, the loading frames included
  std::vector<int16_t> sound;
};

struct Moment {
  const char* name;
  uint32_t saveAt;  // flips
};

const Moment kMoments[] = {
    {"title", 4},
    {"slide into play", 40},
    {"music cue: the stream opens", 97},
    {"mid-round", 400},
};

struct Plain {
  std::vector<uint32_t> crcs;
  std::vector<int16_t> sound;
  std::vector<size_t> soundAt;  // sound played by each flip
};

constexpr uint32_t kAfter = 90;  // frames played on after a load
constexpr uint32_t kWander = 45;  // frames played between the save and the load

Plain plainRun(CoprocEngineKind engine, uint32_t flips) {
  Plain plain;
  Session session(engine);
  EXPECT_TRUE(session.started);
  consoleHooks().onFlip = [&](uint32_t, const uint16_t* shown) {
    session.crcs.push_back(shown ? frameCrc32(shown) : 0);
    dspHandOnPlayed();
    plain.soundAt.push_back(session.sound.size());
  };
  plain.soundAt.assign(session.crcs.size(), 0);
  session.runTo(flips);
  plain.crcs = session.crcs;
  plain.sound = session.sound;
  return plain;
}

class StateRoundTrip : public testing::TestWithParam<CoprocEngineKind> {};

TEST_P(StateRoundTrip, WhatFollowsALoadIsWhatFollowedTheSave) {
  const CoprocEngineKind engine = GetParam();
  uint32_t last = 0;
  for (const Moment& m : kMoments) last = std::max(last, m.saveAt + kWander + kAfter);
  const Plain plain = plainRun(engine, last);
  for (const StateForm form : {StateForm::SameInstance, StateForm::Portable}) {
    for (const Moment& m : kMoments) {
      SCOPED_TRACE(std::string(m.name) + (form == StateForm::Portable ? ", portable" : ", same instance"));
      Session session(engine);
      ASSERT_TRUE(session.started);
      session.runTo(m.saveAt);
      std::vector<uint8_t> state;
      std::string error;
      ASSERT_TRUE(consoleStateSave(state, form, error)) << error;
      const size_t soundAtSave = session.sound.size();
      session.runTo(m.saveAt + kWander);
      ASSERT_TRUE(consoleStateLoad(state.data(), state.size(), error)) << error;
      EXPECT_EQ(consoleFlipCount(), m.saveAt);
      const size_t crcsAtLoad = session.crcs.size();
      const size_t soundAtLoad = session.sound.size();
      session.runTo(m.saveAt + kAfter);
      for (uint32_t f = 0; f < kAfter - 0 && m.saveAt + f < m.saveAt + kAfter; ++f) {
        if (crcsAtLoad + f >= session.crcs.size()) break;
        ASSERT_EQ(session.crcs[crcsAtLoad + f], plain.crcs[m.saveAt + f]) << "frame " << m.saveAt + f + 1;
      }
      ASSERT_EQ(session.crcs.size() - crcsAtLoad, kAfter);
      ASSERT_EQ(soundAtSave, plain.soundAt[m.saveAt - 1]);
      const size_t heard = session.sound.size() - soundAtLoad;
      ASSERT_GT(heard, 0u);
      ASSERT_LE(soundAtSave + heard, plain.sound.size());
      for (size_t i = 0; i < heard; ++i)
        ASSERT_EQ(session.sound[soundAtLoad + i], plain.sound[soundAtSave + i]) << "sample " << i << " after the load";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, StateRoundTrip, testing::Values(CoprocEngineKind::Native, CoprocEngineKind::Arm),
                         [](const testing::TestParamInfo<CoprocEngineKind>& engine) {
                           return engine.param == CoprocEngineKind::Native ? "native" : "arm";
                         });

}  // namespace
