// The libretro core as a front end sees it: loaded with dlopen, driven
// through its callbacks one frame at a time. Driven by the golden script it
// must show the headless launcher's frames and play its sound, each game
// frame twice at 60 a second; reset, or unloaded and loaded again in the same
// process, it must start afresh; held X must end it; the stick must steer as
// the d-pad does; it must leave the process's working directory alone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libretro.h"
#include "console/machine/frame_crc.h"
#include "console/session/input_script.h"
#include "tests/e2e/run_launcher.h"
#include "tests/frontends/libretro/script_pad.h"

namespace {

constexpr unsigned kWidth = 320, kHeight = 240;
constexpr uint64_t kSoundRate = 44100;
constexpr int kGoldenFrames = 7950;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// What the front end saw of the core.
struct FrontEnd {
  std::string saveDir;
  bool noGameSupported = false;
  bool pixelFormatRgb565 = false;
  std::vector<retro_input_descriptor> descriptors;
  unsigned optionsVersion = 2;  // what GET_CORE_OPTIONS_VERSION answers
  std::vector<retro_core_option_v2_definition> options;
  size_t legacyVariables = 0;
  unsigned ports = 0;  // offered by SET_CONTROLLER_INFO
  std::vector<std::string> messages, logErrors;
  int shutdownCalls = 0;
  uint32_t joypad = 0;  // bit RETRO_DEVICE_ID_JOYPAD_* held this frame
  int16_t stickX = 0, stickY = 0;
  std::vector<uint32_t> frameCrcs;
  bool shown = false;     // this run showed a new picture (not a repeat)
  bool badFrame = false;  // a picture of the wrong size or format
  std::vector<int16_t> sound;
  std::vector<uint32_t> soundPerRun;  // per game frame
  uint32_t soundThisRun = 0;
  int savestateContext = RETRO_SAVESTATE_CONTEXT_NORMAL;  // answered to GET_SAVESTATE_CONTEXT
};
FrontEnd fe;

void logLine(retro_log_level level, const char* format, ...) {
  if (level != RETRO_LOG_ERROR) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fe.logErrors.push_back(line);
}

bool environment(unsigned command, void* data) {
  switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
      fe.noGameSupported = *static_cast<bool*>(data);
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      fe.pixelFormatRgb565 = *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_RGB565;
      return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      fe.descriptors.clear();
      for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d) fe.descriptors.push_back(*d);
      return true;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
      *static_cast<const char**>(data) = fe.saveDir.c_str();
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {  // the timer from 0, as the headless launcher's
      auto* variable = static_cast<retro_variable*>(data);
      if (std::strcmp(variable->key, "quibbo_power_on_timer") != 0) return false;
      variable->value = "zero";
      return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES:
      fe.legacyVariables = 0;
      for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v) ++fe.legacyVariables;
      return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
      *static_cast<unsigned*>(data) = fe.optionsVersion;
      return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
      if (fe.optionsVersion < 2) return false;
      fe.options.clear();
      for (auto* d = static_cast<const retro_core_options_v2*>(data)->definitions; d->key; ++d) fe.options.push_back(*d);
      return true;
    }
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
      fe.ports = 0;
      for (auto* port = static_cast<const retro_controller_info*>(data); port->types; ++port) ++fe.ports;
      return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
      *static_cast<bool*>(data) = true;
      return true;
    case RETRO_ENVIRONMENT_GET_SAVESTATE_CONTEXT:
      *static_cast<int*>(data) = fe.savestateContext;
      return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = logLine;
      return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
      fe.messages.push_back(static_cast<const retro_message*>(data)->msg);
      return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
      ++fe.shutdownCalls;
      return true;
    default:
      return false;
  }
}

// A null picture is the last one again (the front end said it can repeat).
void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  fe.shown = data != nullptr;
  if (width != kWidth || height != kHeight || pitch != kWidth * 2 || !fe.pixelFormatRgb565) {
    fe.badFrame = true;
    return;
  }
  if (data) fe.frameCrcs.push_back(frameCrc32(static_cast<const uint16_t*>(data)));
}

size_t audioBatch(const int16_t* samples, size_t frames) {
  fe.sound.insert(fe.sound.end(), samples, samples + frames * 2);
  fe.soundThisRun += static_cast<uint32_t>(frames);
  return frames;
}

void audioSample(int16_t, int16_t) { ADD_FAILURE() << "the core plays its sound in batches"; }
void inputPoll() {}
int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id) {
  if (port != 0) return 0;
  if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
    return id == RETRO_DEVICE_ID_ANALOG_X ? fe.stickX : id == RETRO_DEVICE_ID_ANALOG_Y ? fe.stickY : 0;
  if (device != RETRO_DEVICE_JOYPAD) return 0;
  return (fe.joypad >> id & 1u) ? 1 : 0;
}

// The core's entry points, looked up as a front end does.
class Core {
 public:
  Core() {
    handle_ = dlopen(QUIBBO_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      ADD_FAILURE() << dlerror();
      return;
    }
    find(apiVersion, "retro_api_version");
    find(setEnvironment, "retro_set_environment");
    find(setVideoRefresh, "retro_set_video_refresh");
    find(setAudioSample, "retro_set_audio_sample");
    find(setAudioBatch, "retro_set_audio_sample_batch");
    find(setInputPoll, "retro_set_input_poll");
    find(setInputState, "retro_set_input_state");
    find(init, "retro_init");
    find(deinit, "retro_deinit");
    find(systemInfo, "retro_get_system_info");
    find(avInfo, "retro_get_system_av_info");
    find(loadGame, "retro_load_game");
    find(unloadGame, "retro_unload_game");
    find(run, "retro_run");
    find(serializeSize, "retro_serialize_size");
    find(reset, "retro_reset");
    find(serialize, "retro_serialize");
    find(unserialize, "retro_unserialize");
    setEnvironment(environment);
    setVideoRefresh(videoRefresh);
    setAudioSample(audioSample);
    setAudioBatch(audioBatch);
    setInputPoll(inputPoll);
    setInputState(inputState);
    init();
  }
  ~Core() {
    if (!handle_) return;
    deinit();
    dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }

  // One game frame with these pad buttons held: two runs at 60 a second, a
  // new picture and then a repeat, each with half the frame's sound (the
  // first the larger by the odd one).
  void runFrame(uint32_t joypad) {
    fe.joypad = joypad;
    fe.soundThisRun = 0;
    run();
    const bool shownFirst = fe.shown;
    const uint32_t firstHalf = fe.soundThisRun;
    run();
    if (!amiss_ && (!shownFirst || fe.shown)) {
      ADD_FAILURE() << "game frame " << fe.soundPerRun.size() + 1 << " not shown as a picture and a repeat";
      amiss_ = true;  // said once
    }
    const uint32_t secondHalf = fe.soundThisRun - firstHalf;
    if (firstHalf != secondHalf && firstHalf != secondHalf + 1 && !amiss_) {
      ADD_FAILURE() << "game frame " << fe.soundPerRun.size() + 1 << ": sound split " << firstHalf << " + "
                    << secondHalf;
      amiss_ = true;
    }
    fe.soundPerRun.push_back(fe.soundThisRun);
  }
  // One front-end frame (1/60 s); whether it showed a new picture.
  bool runOnce(uint32_t joypad) {
    fe.joypad = joypad;
    run();
    return fe.shown;
  }

  unsigned (*apiVersion)();
  void (*setEnvironment)(retro_environment_t);
  void (*setVideoRefresh)(retro_video_refresh_t);
  void (*setAudioSample)(retro_audio_sample_t);
  void (*setAudioBatch)(retro_audio_sample_batch_t);
  void (*setInputPoll)(retro_input_poll_t);
  void (*setInputState)(retro_input_state_t);
  void (*init)();
  void (*deinit)();
  void (*systemInfo)(retro_system_info*);
  void (*avInfo)(retro_system_av_info*);
  bool (*loadGame)(const retro_game_info*);
  void (*unloadGame)();
  void (*run)();
  size_t (*serializeSize)();
  void (*reset)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);

 private:
  bool amiss_ = false;  // a frame was found amiss (reported once)
  template <typename F>
  void find(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(handle_, name));
    if (!function) ADD_FAILURE() << "the core lacks " << name;
  }
  void* handle_ = nullptr;
};

void startSession(const std::string& saveDir) {
  fe = FrontEnd();
  fe.saveDir = saveDir;
  fe.noGameSupported = true;  // told once, at retro_set_environment
  fe.ports = 1;
}

// The title for a moment, START, then the stick round the field.
uint32_t openingPad(int frame) {
  if (frame == 20) return 1u << RETRO_DEVICE_ID_JOYPAD_START;
  if (frame < 150) return 0;
  const unsigned directions[] = {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_RIGHT,
                                 RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT};
  return 1u << directions[(frame / 25) % 4];
}

std::vector<uint32_t> playOpening(Core& core, int frames) {
  for (int f = 0; f < frames; ++f) core.runFrame(openingPad(f));
  return fe.frameCrcs;
}

// Whole 44,100 Hz frames played by a moment given in microseconds, rounded as
// the console's device counts them from nanoseconds (within one frame).
uint64_t soundFramesBy(uint64_t us) { return us * kSoundRate / 1000000; }

TEST(LibretroCore, DescribesAContentlessOnePadCoreAt60FramesAnd44100Hz) {
  Core core;
  ASSERT_TRUE(core.loaded());
  EXPECT_EQ(core.apiVersion(), static_cast<unsigned>(RETRO_API_VERSION));
  EXPECT_TRUE(fe.noGameSupported);
  EXPECT_EQ(fe.ports, 1u);
  // Options v2 where the front end takes them: every value described, and
  // when a change applies said.
  ASSERT_FALSE(fe.options.empty());
  EXPECT_EQ(fe.legacyVariables, 0u);
  for (const retro_core_option_v2_definition& option : fe.options) {
    ASSERT_NE(option.info, nullptr) << option.key;
    EXPECT_NE(std::string(option.info).find("Applies at the next start"), std::string::npos) << option.key;
    for (const retro_core_option_value* v = option.values; v->value; ++v)
      EXPECT_TRUE(v->label && std::strlen(v->label) > std::strlen(v->value)) << option.key << " " << v->value;
  }
  retro_system_info info;
  core.systemInfo(&info);
  EXPECT_STREQ(info.library_name, "quibbo");
  retro_system_av_info av;
  core.avInfo(&av);
  EXPECT_EQ(av.geometry.base_width, kWidth);
  EXPECT_EQ(av.geometry.base_height, kHeight);
  EXPECT_EQ(av.timing.fps, 60.0);
  EXPECT_EQ(av.timing.sample_rate, 44100.0);

  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  EXPECT_TRUE(fe.pixelFormatRgb565);
  EXPECT_GT(core.serializeSize(), 0u);
  std::vector<unsigned> described;
  for (const retro_input_descriptor& d : fe.descriptors) {
    EXPECT_EQ(d.port, 0u);
    if (d.device == RETRO_DEVICE_JOYPAD) described.push_back(d.id);
  }
  for (unsigned id : {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
                      RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_A,
                      RETRO_DEVICE_ID_JOYPAD_X, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R})
    EXPECT_NE(std::count(described.begin(), described.end(), id), 0) << "no descriptor for pad button " << id;
  core.unloadGame();

  // What the front ends read before loading the core.
  const std::string infoFile = readFile(QUIBBO_LIBRETRO_INFO);
  for (const char* line : {"supports_no_game = \"true\"", "corename = \"quibbo\"", "core_options_version = \"2.0\"",
                           "savestate = \"true\"", "savestate_features = \"deterministic\"",
                           "license = \"MIT|Bitstream Vera|BSD-3-Clause\"", "notes = \"(Hold X"})
    EXPECT_NE(infoFile.find(line), std::string::npos) << line;
}

TEST(LibretroCore, OffersThePlainVariablesToAFrontEndWithoutOptionsV2) {
  fe = FrontEnd();
  fe.optionsVersion = 1;
  Core core;
  ASSERT_TRUE(core.loaded());
  EXPECT_TRUE(fe.options.empty());
  EXPECT_EQ(fe.legacyVariables, 1u);
}

TEST(LibretroCore, GoldenScriptShowsTheLaunchersFramesPlaysItsSoundAndKeepsTheRound) {
  std::string error;
  InputScript script;
  ASSERT_TRUE(script.load(QUIBBO_GOLDEN_SCRIPT, error)) << error;
  const std::string launcherDir = makeTempDir();
  LauncherRun launcher = runLauncher({"--headless", "--hash", "--frames", std::to_string(kGoldenFrames), "--input",
                                      QUIBBO_GOLDEN_SCRIPT, "--data-dir", launcherDir, "--audio-out",
                                      launcherDir + "/sound.wav"});
  ASSERT_EQ(launcher.exitStatus, 0) << launcher.errors;
  ASSERT_EQ(launcher.lines.size(), static_cast<size_t>(kGoldenFrames));
  std::vector<uint32_t> launcherCrcs;
  std::vector<uint64_t> flipUs;
  for (const std::string& line : launcher.lines) {
    unsigned flip = 0;
    unsigned long long us = 0;
    unsigned crc = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %llu %x", &flip, &us, &crc), 3) << line;
    launcherCrcs.push_back(crc);
    flipUs.push_back(us);
  }

  Core core;
  ASSERT_TRUE(core.loaded());
  const std::string saveDir = makeTempDir();
  startSession(saveDir);
  ASSERT_TRUE(core.loadGame(nullptr));
  for (int f = 0; f < kGoldenFrames; ++f) core.runFrame(joypadFor(script.at(static_cast<uint32_t>(f))));
  core.unloadGame();

  EXPECT_FALSE(fe.badFrame);
  EXPECT_EQ(fe.shutdownCalls, 0);
  ASSERT_EQ(fe.frameCrcs.size(), launcherCrcs.size());
  for (size_t i = 0; i < launcherCrcs.size(); ++i) {
    if (fe.frameCrcs[i] != launcherCrcs[i]) {
      ADD_FAILURE() << "first differing frame: " << i + 1;
      break;
    }
  }

  // Each run hands what the console played since the previous flip, the
  // silence before the game's first write included: 1,470 frames (give or
  // take the one a flip's moment rounds off) for almost every frame.
  uint64_t previous = 0;
  int steadyRuns = 0;
  for (size_t i = 0; i < fe.soundPerRun.size(); ++i) {
    const uint64_t due = soundFramesBy(flipUs[i]) - soundFramesBy(previous);
    EXPECT_NEAR(static_cast<double>(fe.soundPerRun[i]), static_cast<double>(due), 1.0) << "run " << i + 1;
    if (fe.soundPerRun[i] >= 1469 && fe.soundPerRun[i] <= 1471) ++steadyRuns;
    previous = flipUs[i];
  }
  EXPECT_GT(steadyRuns, kGoldenFrames * 9 / 10);

  // The sound is the launcher's capture, after the silence before it.
  const std::string wav = readFile(launcherDir + "/sound.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::string captured = wav.substr(44);
  const size_t coreBytes = fe.sound.size() * 2;
  ASSERT_GE(coreBytes, captured.size());
  const size_t silentBytes = coreBytes - captured.size();
  const char* bytes = reinterpret_cast<const char*>(fe.sound.data());
  EXPECT_EQ(std::string(bytes, silentBytes), std::string(silentBytes, '\0'));
  EXPECT_TRUE(std::string(bytes + silentBytes, captured.size()) == captured) << "the sound differs";

  // The initials saved on the score table land in the save directory's folder
  // of ours, and the round is kept as a replay the launcher verifies.
  const std::string dataDir = saveDir + "/quibbo";
  EXPECT_EQ(readFile(dataDir + "/q1scores.dat"), readFile(QUIBBO_GOLDEN_SCORES));
  std::string round;
  for (const std::string& name : filesIn(dataDir + "/replays"))
    if (name.rfind("round-", 0) == 0) round = name;
  ASSERT_FALSE(round.empty()) << "no round kept in " << dataDir << "/replays";
  LauncherRun check = runLauncher({"--headless", "--replay", dataDir + "/replays/" + round});
  EXPECT_EQ(check.exitStatus, 0) << check.errors;
  EXPECT_NE(std::find(check.lines.begin(), check.lines.end(), "verified"), check.lines.end());
}

// A reset, or an unload and a load, mid-round: the console as at power-on.
TEST(LibretroCore, ResetOrUnloadAndLoadMidRoundStartsAfresh) {
  enum class Restart { Reset, UnloadAndLoad };
  for (Restart restart : {Restart::Reset, Restart::UnloadAndLoad}) {
    SCOPED_TRACE(restart == Restart::Reset ? "reset" : "unload and load");
    Core core;
    ASSERT_TRUE(core.loaded());
    startSession(makeTempDir());
    ASSERT_TRUE(core.loadGame(nullptr));
    const std::vector<uint32_t> first = playOpening(core, 300);
    const std::vector<int16_t> firstSound = fe.sound;
    for (int f = 300; f < 400; ++f) core.runFrame(openingPad(f));  // deeper into the round
    if (restart == Restart::Reset) {
      fe.frameCrcs.clear();
      fe.sound.clear();
      core.reset();
    } else {
      core.unloadGame();
      startSession(makeTempDir());
      ASSERT_TRUE(core.loadGame(nullptr));
    }
    const std::vector<uint32_t> second = playOpening(core, 300);
    core.unloadGame();
    EXPECT_EQ(second, first);
    // The music started at the slide into play: the co-processor starts afresh too.
    EXPECT_TRUE(fe.sound == firstSound) << "the sound differs";
    EXPECT_NE(std::count(firstSound.begin(), firstSound.end(), 0), static_cast<long>(firstSound.size()));
    EXPECT_FALSE(fe.badFrame);
  }
}

// The game quits once X has been held for a second; the core hands over to
// the front end only once X is let go, so that its menu gets nothing of it.
TEST(LibretroCore, HoldingXEndsTheGameAndTheCoreShutsDownOnceXIsLetGo) {
  constexpr uint32_t kHoldX = 1u << RETRO_DEVICE_ID_JOYPAD_X;
  Core core;
  ASSERT_TRUE(core.loaded());
  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  const std::vector<uint32_t> fresh = playOpening(core, 60);
  // Over a second of X (10,000 ticks): some 31 game frames, 62 front-end frames.
  int held = 0;
  int lastShown = 0;
  for (; held < 2 * 90; ++held)
    if (core.runOnce(kHoldX)) lastShown = held;
  EXPECT_EQ(fe.shutdownCalls, 0) << "shut down while X is held";
  EXPECT_GE(lastShown, 2 * 30);
  EXPECT_LE(lastShown, 2 * 34);
  // Ended: silence and no new picture while X stays held.
  const size_t soundBefore = fe.sound.size();
  EXPECT_FALSE(core.runOnce(kHoldX));
  EXPECT_EQ(std::count(fe.sound.begin() + static_cast<long>(soundBefore), fe.sound.end(), 0),
            static_cast<long>(fe.sound.size() - soundBefore));
  EXPECT_EQ(fe.shutdownCalls, 0);
  core.runOnce(0);
  EXPECT_EQ(fe.shutdownCalls, 1);
  // A front end may run the core once more before it stops: nothing breaks.
  core.runOnce(0);
  EXPECT_EQ(fe.shutdownCalls, 1);
  core.unloadGame();

  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  EXPECT_EQ(playOpening(core, 60), fresh);
  core.unloadGame();
}

// The left stick pushed in each of the eight directions steers the bar as
// the d-pad's buttons do; a push of under half its travel steers nothing.
TEST(LibretroCore, TheStickSteersAsTheDpadDoesInEveryDirection) {
  constexpr int16_t kFull = 32767, kSlight = 12000;
  constexpr uint32_t U = 1u << RETRO_DEVICE_ID_JOYPAD_UP, D = 1u << RETRO_DEVICE_ID_JOYPAD_DOWN,
                     L = 1u << RETRO_DEVICE_ID_JOYPAD_LEFT, R = 1u << RETRO_DEVICE_ID_JOYPAD_RIGHT;
  struct Direction {
    int16_t x, y;  // y grows downwards
    uint32_t dpad;
  };
  const Direction directions[] = {{0, -kFull, U},     {kFull, -kFull, U | R}, {kFull, 0, R},
                                  {kFull, kFull, D | R}, {0, kFull, D},       {-kFull, kFull, D | L},
                                  {-kFull, 0, L},     {-kFull, -kFull, U | L}, {kSlight, -kSlight, 0}};
  constexpr int kPlayFrom = 150, kFramesEach = 12;
  enum class Pad { Stick, Dpad };
  std::vector<uint32_t> seen[2];
  for (Pad pad : {Pad::Stick, Pad::Dpad}) {
    Core core;
    ASSERT_TRUE(core.loaded());
    startSession(makeTempDir());
    ASSERT_TRUE(core.loadGame(nullptr));
    for (int f = 0; f < kPlayFrom; ++f) core.runFrame(f == 20 ? 1u << RETRO_DEVICE_ID_JOYPAD_START : 0);
    fe.frameCrcs.clear();
    for (const Direction& d : directions) {
      for (int f = 0; f < kFramesEach; ++f) {
        fe.stickX = pad == Pad::Stick ? d.x : 0;
        fe.stickY = pad == Pad::Stick ? d.y : 0;
        core.runFrame(pad == Pad::Dpad ? d.dpad : 0);
      }
    }
    core.unloadGame();
    seen[static_cast<int>(pad)] = fe.frameCrcs;
  }
  ASSERT_EQ(seen[0].size(), std::size(directions) * kFramesEach);
  for (size_t i = 0; i < seen[0].size(); ++i) {
    if (seen[0][i] != seen[1][i]) {
      ADD_FAILURE() << "the stick and the d-pad part at direction " << i / kFramesEach << ", frame " << i % kFramesEach;
      break;
    }
  }
}

// The data directory is named by a handle, never by changing the working
// directory: another thread opening relative names meanwhile finds its own.
TEST(LibretroCore, LeavesTheWorkingDirectoryAloneWhileItRuns) {
  const std::string here = makeTempDir();
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(here.c_str()), 0);
  { std::ofstream(here + "/mine") << "x"; }
  std::atomic<bool> stop{false};
  std::atomic<int> misses{0}, opens{0};
  std::thread prober([&] {
    while (!stop) {
      const int fd = open("mine", O_RDONLY);
      if (fd < 0) ++misses;
      else close(fd);
      ++opens;
    }
  });
  Core core;
  ASSERT_TRUE(core.loaded());
  const std::string saveDir = makeTempDir();
  startSession(saveDir);
  ASSERT_TRUE(core.loadGame(nullptr));
  playOpening(core, 200);
  core.unloadGame();
  stop = true;
  prober.join();
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_EQ(std::string(after), here);
  EXPECT_EQ(chdir(before), 0);
  EXPECT_EQ(misses, 0) << "of " << opens << " opens";
  EXPECT_GT(opens, 0);
  EXPECT_TRUE(filesIn(here).size() == 1) << "the core wrote in the working directory";
}

// A front end may end the process with the core loaded and running, without
// retro_deinit, past a round's end (its replay written meanwhile): the
// process ends as asked.
TEST(LibretroCore, AProcessEndingWithoutDeinitEndsCleanly) {
  std::string error;
  InputScript script;
  ASSERT_TRUE(script.load(QUIBBO_GOLDEN_SCRIPT, error)) << error;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    void* handle = dlopen(QUIBBO_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) _exit(10);
    startSession(makeTempDir());
    auto set = [&](const char* name, auto callback) {
      reinterpret_cast<void (*)(decltype(callback))>(dlsym(handle, name))(callback);
    };
    set("retro_set_environment", retro_environment_t(environment));
    set("retro_set_video_refresh", retro_video_refresh_t(videoRefresh));
    set("retro_set_audio_sample_batch", retro_audio_sample_batch_t(audioBatch));
    set("retro_set_input_poll", retro_input_poll_t(inputPoll));
    set("retro_set_input_state", retro_input_state_t(inputState));
    reinterpret_cast<void (*)()>(dlsym(handle, "retro_init"))();
    if (!reinterpret_cast<bool (*)(const retro_game_info*)>(dlsym(handle, "retro_load_game"))(nullptr)) _exit(11);
    auto run = reinterpret_cast<void (*)()>(dlsym(handle, "retro_run"));
    for (int f = 0; f < 2 * kGoldenFrames; ++f) {
      fe.joypad = joypadFor(script.at(static_cast<uint32_t>(f / 2)));
      run();
    }
    // The round is kept by a writer of its own: on a busy machine it may
    // still be at it when the frames are done.
    for (int wait = 0; wait < 1000 && filesIn(fe.saveDir + "/quibbo/replays").empty(); ++wait) usleep(10000);
    if (filesIn(fe.saveDir + "/quibbo/replays").empty()) _exit(12);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A round that cannot be kept (replays/ is a file) is said in the front end's
// log and on its screen.
TEST(LibretroCore, ARoundThatCannotBeKeptIsSaidInTheLogAndOnScreen) {
  std::string error;
  InputScript script;
  ASSERT_TRUE(script.load(QUIBBO_GOLDEN_SCRIPT, error)) << error;
  Core core;
  ASSERT_TRUE(core.loaded());
  const std::string saveDir = makeTempDir();
  ASSERT_EQ(mkdir((saveDir + "/quibbo").c_str(), 0755), 0);
  { std::ofstream(saveDir + "/quibbo/replays") << "not a folder"; }
  startSession(saveDir);
  ASSERT_TRUE(core.loadGame(nullptr));
  for (int f = 0; f < kGoldenFrames && fe.messages.empty(); ++f)
    core.runFrame(joypadFor(script.at(static_cast<uint32_t>(f))));
  core.unloadGame();  // the writer may still have been at it: said at the latest now
  ASSERT_EQ(fe.messages.size(), 1u);
  EXPECT_NE(fe.messages[0].find("replays"), std::string::npos) << fe.messages[0];
  ASSERT_EQ(fe.logErrors.size(), 1u);
  EXPECT_NE(fe.logErrors[0].find(fe.messages[0]), std::string::npos) << fe.logErrors[0];
}

// One front-end frame as a front end saw it: a new picture's CRC (or a
// repeat) and the sound.
struct Seen {
  bool shown;
  uint32_t crc;
  std::vector<int16_t> sound;
  bool operator==(const Seen& o) const { return shown == o.shown && (!shown || crc == o.crc) && sound == o.sound; }
};

Seen runAndSee(Core& core, uint32_t joypad) {
  const size_t crcs = fe.frameCrcs.size(), sound = fe.sound.size();
  core.runOnce(joypad);
  Seen seen{fe.shown, fe.shown && fe.frameCrcs.size() > crcs ? fe.frameCrcs.back() : 0,
            std::vector<int16_t>(fe.sound.begin() + static_cast<long>(sound), fe.sound.end())};
  return seen;
}

// The golden script's pad at a front-end frame (two to a game frame).
uint32_t goldenPad(const InputScript& script, int run) { return joypadFor(script.at(static_cast<uint32_t>(run / 2))); }

// The title, the slide into play with the music's start, and the round's
// first seconds with the stick moving: a plain run's front-end frames.
constexpr int kRunAheadRuns = 2 * 320;

std::vector<Seen> plainRun(const InputScript& script) {
  Core core;
  startSession(makeTempDir());
  std::vector<Seen> seen;
  if (!core.loaded() || !core.loadGame(nullptr)) return seen;
  for (int run = 0; run < kRunAheadRuns; ++run) seen.push_back(runAndSee(core, goldenPad(script, run)));
  core.unloadGame();
  return seen;
}

// Run-ahead as a front end plays it, at every front-end frame from power-on:
// a run with the pad as it is (what counts), a state saved, more runs (the
// last one shown), the state loaded. What counts is a plain run's frames and
// sound; the runs ahead leave nothing behind.
TEST(LibretroCore, RunAheadShowsAPlainRunsFramesAndSound) {
  std::string error;
  InputScript script;
  ASSERT_TRUE(script.load(QUIBBO_GOLDEN_SCRIPT, error)) << error;
  const std::vector<Seen> plain = plainRun(script);
  ASSERT_EQ(plain.size(), static_cast<size_t>(kRunAheadRuns));
  struct Case {
    const char* name;
    int ahead;
    int context;
    int every;  // front-end frames between two runs ahead (portable states take long)
  };
  const Case cases[] = {{"one frame", 1, RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_INSTANCE, 1},
                        {"two frames", 2, RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_INSTANCE, 1},
                        {"one frame, portable states", 1, RETRO_SAVESTATE_CONTEXT_NORMAL, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core core;
    ASSERT_TRUE(core.loaded());
    startSession(makeTempDir());
    fe.savestateContext = c.context;
    ASSERT_TRUE(core.loadGame(nullptr));
    std::vector<uint8_t> state(core.serializeSize());
    ASSERT_GT(state.size(), 0u);
    for (int run = 0; run < kRunAheadRuns; ++run) {
      const Seen counted = runAndSee(core, goldenPad(script, run));
      if (!(counted == plain[static_cast<size_t>(run)])) {
        ADD_FAILURE() << "front-end frame " << run + 1 << " differs from a plain run's";
        break;
      }
      if (run % c.every != 0) continue;
      ASSERT_TRUE(core.serialize(state.data(), state.size())) << "at front-end frame " << run + 1;
      for (int i = 0; i < c.ahead; ++i) runAndSee(core, goldenPad(script, run));
      ASSERT_TRUE(core.unserialize(state.data(), state.size())) << "at front-end frame " << run + 1;
    }
    core.unloadGame();
    EXPECT_TRUE(fe.logErrors.empty()) << fe.logErrors.front();
  }
}

// Preemptive frames as a front end plays them: a state at every frame, and
// when the pad changes, the last frames played again from the state before
// them with the pad as it is now, as if it had changed that much earlier.
// The game then goes on exactly as a plain run whose pad changed that many
// frames earlier.
TEST(LibretroCore, PreemptiveFramesPlayOnAsAPlainRunWithThePadEarlier) {
  std::string error;
  InputScript script;
  ASSERT_TRUE(script.load(QUIBBO_GOLDEN_SCRIPT, error)) << error;
  constexpr int kPreempted = 2, kRuns = 2 * 700, kAfter = 2 * 100;
  auto pad = [&](int run) { return goldenPad(script, run); };
  auto earlier = [&](int run) { return pad(std::min(run + kPreempted, kRuns - 1)); };

  std::vector<Seen> plainAfter, preemptedAfter;
  {
    Core core;
    ASSERT_TRUE(core.loaded());
    startSession(makeTempDir());
    ASSERT_TRUE(core.loadGame(nullptr));
    for (int run = 0; run < kRuns; ++run) runAndSee(core, earlier(run));
    for (int run = kRuns; run < kRuns + kAfter; ++run) plainAfter.push_back(runAndSee(core, pad(run)));
    core.unloadGame();
  }
  Core core;
  ASSERT_TRUE(core.loaded());
  startSession(makeTempDir());
  fe.savestateContext = RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_INSTANCE;
  ASSERT_TRUE(core.loadGame(nullptr));
  std::vector<std::vector<uint8_t>> states(kPreempted + 1, std::vector<uint8_t>(core.serializeSize()));
  auto stateAt = [&](int boundary) -> std::vector<uint8_t>& { return states[static_cast<size_t>(boundary) % states.size()]; };
  // States from before the first frame on, as a front end keeping them for
  // rewind takes them.
  int changes = 0;
  for (int run = 0; run < kRuns; ++run) {
    if (run > 0 && pad(run) != pad(run - 1)) {
      ++changes;
      const int from = std::max(0, run - kPreempted);
      ASSERT_TRUE(core.unserialize(stateAt(from).data(), stateAt(from).size())) << "at run " << run;
      for (int again = from; again < run; ++again) {
        ASSERT_TRUE(core.serialize(stateAt(again).data(), stateAt(again).size()));
        runAndSee(core, pad(run));
      }
    }
    ASSERT_TRUE(core.serialize(stateAt(run).data(), stateAt(run).size())) << "at run " << run;
    runAndSee(core, pad(run));
  }
  fe.savestateContext = RETRO_SAVESTATE_CONTEXT_NORMAL;
  for (int run = kRuns; run < kRuns + kAfter; ++run) preemptedAfter.push_back(runAndSee(core, pad(run)));
  core.unloadGame();
  EXPECT_GT(changes, 4) << "the script must change the pad in these frames";
  ASSERT_EQ(preemptedAfter.size(), plainAfter.size());
  for (size_t i = 0; i < plainAfter.size(); ++i) {
    if (!(preemptedAfter[i] == plainAfter[i])) {
      ADD_FAILURE() << "front-end frame " << kRuns + static_cast<int>(i) + 1 << " differs from the plain run's";
      break;
    }
  }
}

// The core's states in the front end's buffer: a 32-bit little-endian
// length, the state, zeros.
uint32_t stateLength(const std::vector<uint8_t>& s) {
  return static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24);
}
void setStateLength(std::vector<uint8_t>& s, uint32_t length) {
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
}

// A state that is not one this core saved is refused in one line, in the log
// and on screen, and the game plays on as if it had never been offered.
TEST(LibretroCore, AStateNotOfThisCoreIsRefusedAndTheGamePlaysOn) {
  std::string error;
  InputScript script;
  ASSERT_TRUE(script.load(QUIBBO_GOLDEN_SCRIPT, error)) << error;
  const std::vector<Seen> plain = plainRun(script);
  ASSERT_EQ(plain.size(), static_cast<size_t>(kRunAheadRuns));
  constexpr int kOfferedAt = 2 * 200;  // in the round
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>& state);
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& s) { s.clear(); }},
      {"zeros", [](std::vector<uint8_t>& s) { std::fill(s.begin(), s.end(), 0); }},
      {"a length beyond its room", [](std::vector<uint8_t>& s) { s[3] = 0xFF; }},
      {"cut short", [](std::vector<uint8_t>& s) { s.resize(4 + stateLength(s) / 3); }},
      {"its length cut short", [](std::vector<uint8_t>& s) { setStateLength(s, stateLength(s) - 1); }},
      {"another magic", [](std::vector<uint8_t>& s) { s[4] ^= 0x20; }},
      {"another version", [](std::vector<uint8_t>& s) { s[8] += 1; }},
      {"a pending count too large", [](std::vector<uint8_t>& s) { s[10] = 0xF0; }},
      {"the console's part flipped", [](std::vector<uint8_t>& s) {
         const size_t middle = 4 + stateLength(s) / 2;
         for (size_t i = middle; i < middle + 64; ++i) s[i] ^= 0xA5;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core core;
    ASSERT_TRUE(core.loaded());
    startSession(makeTempDir());
    ASSERT_TRUE(core.loadGame(nullptr));
    std::vector<uint8_t> state(core.serializeSize());
    for (int run = 0; run < kRunAheadRuns; ++run) {
      if (run == kOfferedAt) {
        ASSERT_TRUE(core.serialize(state.data(), state.size()));
        c.spoil(state);
        EXPECT_FALSE(core.unserialize(state.data(), state.size()));
        ASSERT_EQ(fe.logErrors.size(), 1u);
        EXPECT_EQ(fe.logErrors[0].find('\n'), fe.logErrors[0].size() - 1) << "one line: " << fe.logErrors[0];
        EXPECT_EQ(fe.messages.size(), 1u);
      }
      if (!(runAndSee(core, goldenPad(script, run)) == plain[static_cast<size_t>(run)])) {
        ADD_FAILURE() << "front-end frame " << run + 1 << " differs from a plain run's";
        break;
      }
    }
    core.unloadGame();
  }
}

}  // namespace

namespace {

// Content: a song file as it is, an Ogg Vorbis track made into the song that
// --make-song makes of it; either's round is kept and replays verified with
// that song file. Anything else is refused, said on screen.
TEST(LibretroCore, ASongOrATrackAsContentIsPlayedAndItsRoundReplaysWithTheSong) {
  const std::string dir = makeTempDir(), track = std::string(QUIBBO_SONG_TRACKS) + "/track.ogg";
  const std::string song = dir + "/track.qsong";
  ASSERT_EQ(runLauncher({"--make-song", track, "--out", song}).exitStatus, 0);
  std::ofstream(dir + "/notes.txt") << "not a song";
  const std::string whole = readFile(song);
  std::ofstream(dir + "/cut.qsong", std::ios::binary) << whole.substr(0, whole.size() / 2);
  const struct {
    std::string content;
    std::string refusal;  // empty: taken
  } cases[] = {{song, ""},
               {track, ""},
               {dir + "/notes.txt", "notes.txt: not an Ogg stream"},
               {dir + "/cut.qsong", "cut.qsong: the song file claims"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Core core;
    ASSERT_TRUE(core.loaded());
    const std::string saveDir = makeTempDir();
    startSession(saveDir);
    const std::string bytes = readFile(c.content);
    retro_game_info game = {c.content.c_str(), bytes.data(), bytes.size(), nullptr};
    ASSERT_EQ(core.loadGame(&game), c.refusal.empty());
    if (!c.refusal.empty()) {
      ASSERT_EQ(fe.messages.size(), 1u);
      EXPECT_NE(fe.messages[0].find(c.refusal), std::string::npos) << fe.messages[0];
      continue;
    }
    for (int f = 0; f < 900; ++f) core.runFrame(f == 20 ? 1u << RETRO_DEVICE_ID_JOYPAD_START : 0);
    core.unloadGame();
    std::string round;
    for (const std::string& name : filesIn(saveDir + "/quibbo/replays"))
      if (name.rfind("round-", 0) == 0) round = name;
    ASSERT_FALSE(round.empty()) << "the song's 20 s round was not kept";
    LauncherRun check = runLauncher({"--headless", "--replay", saveDir + "/quibbo/replays/" + round, "--song", song});
    EXPECT_EQ(check.exitStatus, 0) << check.errors;
    EXPECT_EQ(check.lines, std::vector<std::string>{"verified"});
  }
}

}  // namespace
