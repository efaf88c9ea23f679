// The libretro core: the game as one more front end over the simulated
// console. Content-less. The game runs 30 frames a second; the core reports
// 60, each game frame shown twice (the second time as a repeat) with half its
// sound each, so that a front end's rate control holds on a 60 Hz display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/libretro/core_options.h"
#include "frontends/libretro/cpu_figures.h"
#include "frontends/libretro/game_session.h"
#include "frontends/libretro/pad_map.h"
#include "frontends/libretro/state_room.h"
#include "libretro.h"
#include "console/machine/dsp.h"
#include "quibbo_version.h"

namespace {

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;
constexpr size_t kPitchBytes = kWidth * 2;  // RGB565
const char* const kDataFolder = "/quibbo";
constexpr unsigned kNoticeFrames = 240;  // a message on screen for 4 s

retro_environment_t environment;
retro_video_refresh_t videoRefresh;
retro_audio_sample_batch_t audioBatch;
retro_input_poll_t inputPoll;
retro_input_state_t inputState;
retro_log_printf_t logPrintf;

SessionSettings settings;
const uint16_t* lastPicture = nullptr;
bool canRepeat = false;  // the front end takes a null picture as the last one again
bool shutdownAsked = false;

void logLine(retro_log_level level, const char* format, const char* text) {
  if (logPrintf) logPrintf(level, format, text);
  else std::fprintf(stderr, format, text);
}

// An error the player should see: in the front end's log and on its screen.
void tellPlayer(const std::string& line) {
  logLine(RETRO_LOG_ERROR, "quibbo: %s\n", line.c_str());
  const std::string text = "quibbo: " + line;
  retro_message message = {text.c_str(), kNoticeFrames};
  if (environment) environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

// The front end's save directory, in a folder of ours; the system directory
// if it gives none.
bool findDataDir(std::string& dir) {
  for (unsigned ask : {RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY}) {
    const char* base = nullptr;
    if (environment(ask, &base) && base && *base) {
      dir = std::string(base) + kDataFolder;
      return true;
    }
  }
  return false;
}

// "zero" starts the timer at 0 as the headless launcher does (every start
// then deals the same game); by default it starts from the host's clock.
uint32_t powerOnTimer() {
  retro_variable variable = {kTimerOption, nullptr};
  if (environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value &&
      std::strcmp(variable.value, kTimerZero) == 0)
    return 0;
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 737 / 100);
}

// The CPU time of the session's calls, in the front end's log.
void logCpuFigures() {
  const CpuFigures f = cpuFigures();
  clearCpuFigures();
  if (!logPrintf) return;
  if (f.calls[0] + f.calls[1] + f.calls[2] == 0) return;
  char line[160];
  std::snprintf(line, sizeof line, "CPU time: over %.3f s", static_cast<double>(f.wallNs) / 1e9);
  logLine(RETRO_LOG_INFO, "quibbo: %s\n", line);
  const char* names[kCoreCalls] = {"retro_run", "retro_serialize", "retro_unserialize"};
  for (int i = 0; i < kCoreCalls; ++i) {
    if (f.calls[i] == 0) continue;
    std::snprintf(line, sizeof line, "CPU time: %s %llu calls, %.1f us each", names[i],
                  static_cast<unsigned long long>(f.calls[i]), static_cast<double>(f.ns[i]) / 1000.0 / f.calls[i]);
    logLine(RETRO_LOG_INFO, "quibbo: %s\n", line);
  }
}

// What a state is asked for: a same-instance one for run-ahead in this
// process; a portable one for a file, rewind, a second instance or netplay.
StateForm formAsked() {
  int context = RETRO_SAVESTATE_CONTEXT_NORMAL;
  if (environment && environment(RETRO_ENVIRONMENT_GET_SAVESTATE_CONTEXT, &context) &&
      context == RETRO_SAVESTATE_CONTEXT_RUNAHEAD_SAME_INSTANCE)
    return StateForm::SameInstance;
  return StateForm::Portable;
}

// A state in the front end's buffer: its length, the state, then zeros to
// the end (a portable one).
constexpr size_t kStateLengthBytes = 4;
std::vector<uint8_t> stateBytes;
std::string lastStateError;  // said once, not at every frame of a run-ahead

void tellStateError(const std::string& error) {
  if (error == lastStateError) return;
  lastStateError = error;
  tellPlayer(error);
}

void tellNotices() {
  std::string notice;
  while (sessionTakeNotice(notice)) tellPlayer(notice);
}

bool startGame() {
  lastPicture = nullptr;
  shutdownAsked = false;
  settings.timerStart = powerOnTimer();
  std::string error;
  if (sessionStart(settings, error)) return true;
  tellPlayer(error);
  return false;
}

bool padAtRest(const PadState& pad) {
  constexpr int kStickRest = 8192;  // well inside the quarter of travel that moves nothing
  return pad.joypad == 0 && pad.stickX > -kStickRest && pad.stickX < kStickRest && pad.stickY > -kStickRest &&
         pad.stickY < kStickRest;
}

PadState readPad() {
  PadState pad = {0, 0, 0};
  for (unsigned i = 0; i < kPadButtonsReadCount; ++i)
    if (inputState(0, RETRO_DEVICE_JOYPAD, 0, kPadButtonsRead[i])) pad.joypad |= 1u << kPadButtonsRead[i];
  pad.stickX = inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
  pad.stickY = inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
  return pad;
}

// The batch callback may take fewer frames than offered.
void playSound(const int16_t* samples, uint32_t frames) {
  while (frames > 0) {
    size_t taken = audioBatch(samples, frames);
    if (taken == 0) return;
    if (taken > frames) taken = frames;
    samples += taken * 2;
    frames -= static_cast<uint32_t>(taken);
  }
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t callback) {
  environment = callback;
  bool noGame = true;
  environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
  setCoreOptions(environment);
  // One player, one pad.
  static const retro_controller_description kPads[] = {{"RetroPad", RETRO_DEVICE_JOYPAD}};
  static const retro_controller_info kPorts[] = {{kPads, 1}, {nullptr, 0}};
  environment(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(kPorts));
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { videoRefresh = callback; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { audioBatch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { inputPoll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { inputState = callback; }

RETRO_API void retro_init() {
  retro_log_callback logging;
  logPrintf = environment && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

RETRO_API void retro_deinit() { sessionStop(); }

RETRO_API void retro_get_system_info(retro_system_info* info) {
  std::memset(info, 0, sizeof *info);
  info->library_name = "quibbo";
  info->library_version = QUIBBO_VERSION;
  info->valid_extensions = "";
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  std::memset(info, 0, sizeof *info);
  info->geometry.base_width = info->geometry.max_width = kWidth;
  info->geometry.base_height = info->geometry.max_height = kHeight;
  info->geometry.aspect_ratio = static_cast<float>(kWidth) / kHeight;
  info->timing.fps = sessionFramesPerSecond(settings);
  info->timing.sample_rate = kDspRate;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info*) {
  retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
  if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    logLine(RETRO_LOG_ERROR, "quibbo: %s\n", "the front end does not take RGB565 pictures");
    return false;
  }
  environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(kPadDescriptors));
  if (!findDataDir(settings.dataDir)) {
    tellPlayer("the front end names no save directory");
    return false;
  }
  canRepeat = false;
  if (!environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &canRepeat)) canRepeat = false;
  return startGame();
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() {
  sessionStop();
  tellNotices();
  logCpuFigures();
}

// A power cycle of the console.
RETRO_API void retro_reset() {
  sessionStop();
  startGame();
}

RETRO_API void retro_run() {
  inputPoll();
  const PadState pad = readPad();
  const ConsoleControls controls = consoleControlsFromPad(pad);
  SessionFrame frame{};
  {
    // The core's own work: the front end's callbacks are its own.
    CpuFigure figure(CoreCall::Run);
    frame = sessionRunFrame(controls.contacts, controls.buttons);
  }
  if (frame.picture) lastPicture = frame.picture;
  videoRefresh(frame.picture || !canRepeat ? lastPicture : nullptr, kWidth, kHeight, kPitchBytes);
  playSound(frame.sound, frame.soundFrames);
  tellNotices();
  // The game quits while X is held: the front end takes over only once the
  // pad is let go, so that its menu gets none of the game's keys.
  if (frame.ended && !shutdownAsked && padAtRest(pad)) {
    shutdownAsked = true;
    environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
  }
}

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API size_t retro_serialize_size() {
  return sessionRunning() ? kStateLengthBytes + stateRoomBytes(sessionStateMaxSize()) : 0;
}

RETRO_API bool retro_serialize(void* data, size_t size) {
  CpuFigure figure(CoreCall::Save);
  std::string error;
  stateBytes.clear();
  const StateForm form = formAsked();
  if (!sessionStateSave(stateBytes, form, error)) {
    tellStateError(error);
    return false;
  }
  if (size < kStateLengthBytes || stateBytes.size() > size - kStateLengthBytes) {
    tellStateError("cannot save a state: it takes more room than a state may (a session of many rounds)");
    return false;
  }
  auto* out = static_cast<uint8_t*>(data);
  const uint32_t length = static_cast<uint32_t>(stateBytes.size());
  for (size_t i = 0; i < kStateLengthBytes; ++i) out[i] = static_cast<uint8_t>(length >> (8 * i));
  std::memcpy(out + kStateLengthBytes, stateBytes.data(), stateBytes.size());
  // A state for a file ends in zeros; one for this process (run-ahead) is
  // never written out, and its room is many times its size.
  if (form == StateForm::Portable)
    std::memset(out + kStateLengthBytes + stateBytes.size(), 0, size - kStateLengthBytes - stateBytes.size());
  return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
  CpuFigure figure(CoreCall::Load);
  const auto* in = static_cast<const uint8_t*>(data);
  uint32_t length = 0;
  for (size_t i = 0; i < kStateLengthBytes && i < size; ++i) length |= static_cast<uint32_t>(in[i]) << (8 * i);
  std::string error;
  if (size < kStateLengthBytes || length > size - kStateLengthBytes) {
    error = "cannot load the state: it is cut short";
  } else if (sessionStateLoad(in + kStateLengthBytes, length, error)) {
    shutdownAsked = false;
    return true;
  }
  tellStateError(error);
  return false;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }

}  // extern "C"
