// The libretro core as a front end sees it: loaded with dlopen, driven
// through its callbacks one frame at a time. Driven by the golden script it
// must show the headless launcher's frames and play its sound; unloaded and
// loaded again in the same process it must start afresh; held X must end it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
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
  int shutdownCalls = 0;
  uint32_t joypad = 0;  // bit RETRO_DEVICE_ID_JOYPAD_* held this frame
  std::vector<uint32_t> frameCrcs;
  bool badFrame = false;  // a picture of the wrong size or format
  std::vector<int16_t> sound;
  std::vector<uint32_t> soundPerRun;
  uint32_t soundThisRun = 0;
};
FrontEnd fe;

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
      return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
      ++fe.shutdownCalls;
      return true;
    default:
      return false;
  }
}

void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  if (!data || width != kWidth || height != kHeight || pitch != kWidth * 2 || !fe.pixelFormatRgb565) {
    fe.badFrame = true;
    return;
  }
  fe.frameCrcs.push_back(frameCrc32(static_cast<const uint16_t*>(data)));
}

size_t audioBatch(const int16_t* samples, size_t frames) {
  fe.sound.insert(fe.sound.end(), samples, samples + frames * 2);
  fe.soundThisRun += static_cast<uint32_t>(frames);
  return frames;
}

void audioSample(int16_t, int16_t) { ADD_FAILURE() << "the core plays its sound in batches"; }
void inputPoll() {}
int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
  if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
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

  // One frame with these pad buttons held.
  void runFrame(uint32_t joypad) {
    fe.joypad = joypad;
    fe.soundThisRun = 0;
    run();
    fe.soundPerRun.push_back(fe.soundThisRun);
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

 private:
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

TEST(LibretroCore, DescribesAContentlessCoreAt30FramesAnd44100Hz) {
  Core core;
  ASSERT_TRUE(core.loaded());
  EXPECT_EQ(core.apiVersion(), static_cast<unsigned>(RETRO_API_VERSION));
  EXPECT_TRUE(fe.noGameSupported);
  retro_system_info info;
  core.systemInfo(&info);
  EXPECT_STREQ(info.library_name, "quibbo");
  retro_system_av_info av;
  core.avInfo(&av);
  EXPECT_EQ(av.geometry.base_width, kWidth);
  EXPECT_EQ(av.geometry.base_height, kHeight);
  EXPECT_EQ(av.timing.fps, 30.0);
  EXPECT_EQ(av.timing.sample_rate, 44100.0);
  EXPECT_EQ(core.serializeSize(), 0u);

  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  EXPECT_TRUE(fe.pixelFormatRgb565);
  std::vector<unsigned> described;
  for (const retro_input_descriptor& d : fe.descriptors)
    if (d.device == RETRO_DEVICE_JOYPAD) described.push_back(d.id);
  for (unsigned id : {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
                      RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_A,
                      RETRO_DEVICE_ID_JOYPAD_X, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R})
    EXPECT_NE(std::count(described.begin(), described.end(), id), 0) << "no descriptor for pad button " << id;
  core.unloadGame();

  // What the front ends read before loading the core.
  const std::string infoFile = readFile(QUIBBO_LIBRETRO_INFO);
  for (const char* line : {"supports_no_game = \"true\"", "savestate = \"false\"", "corename = \"quibbo\"",
                           "license = \"MIT\""})
    EXPECT_NE(infoFile.find(line), std::string::npos) << line;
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

TEST(LibretroCore, UnloadedMidRoundAndLoadedAgainStartsAfresh) {
  Core core;
  ASSERT_TRUE(core.loaded());
  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  const std::vector<uint32_t> first = playOpening(core, 300);
  const std::vector<int16_t> firstSound = fe.sound;
  for (int f = 300; f < 400; ++f) core.runFrame(openingPad(f));  // deeper into the round
  core.unloadGame();

  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  const std::vector<uint32_t> second = playOpening(core, 300);
  core.unloadGame();
  EXPECT_EQ(second, first);
  // The music started at the slide into play: the co-processor starts afresh too.
  EXPECT_TRUE(fe.sound == firstSound) << "the sound differs";
  EXPECT_NE(std::count(firstSound.begin(), firstSound.end(), 0), static_cast<long>(firstSound.size()));
  EXPECT_FALSE(fe.badFrame);
}

TEST(LibretroCore, HoldingXShutsTheCoreDownAndALoadAfterStartsAfresh) {
  constexpr uint32_t kHoldX = 1u << RETRO_DEVICE_ID_JOYPAD_X;
  Core core;
  ASSERT_TRUE(core.loaded());
  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  const std::vector<uint32_t> fresh = playOpening(core, 60);
  int held = 0;
  for (; held < 90 && fe.shutdownCalls == 0; ++held) core.runFrame(kHoldX);
  // Over a second of X (10,000 ticks): some 31 frames, and not much more.
  EXPECT_EQ(fe.shutdownCalls, 1);
  EXPECT_GE(held, 30);
  EXPECT_LE(held, 34);
  // A front end may run the core once more before it stops: nothing breaks.
  core.runFrame(0);
  EXPECT_EQ(fe.shutdownCalls, 1);
  core.unloadGame();

  startSession(makeTempDir());
  ASSERT_TRUE(core.loadGame(nullptr));
  EXPECT_EQ(playOpening(core, 60), fresh);
  core.unloadGame();
}

}  // namespace
