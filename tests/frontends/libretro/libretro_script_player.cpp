// A small libretro front end without a test framework, for the handhelds'
// cross builds under qemu-user and for the PC: loads a core with dlopen,
// plays an input script through its pad, and checks the frames and the sound
// against a golden replay's hashes (recorded by the headless launcher on the
// PC). The core shows each game frame twice at 60 a second, the second time
// as a repeat (a null picture): one script step is those two runs. It can
// also mark each step for an instruction counter in qemu.
//
//   libretro_script_player CORE SCRIPT [--frames N] [--golden HASHES] [--hash]
//                          [--keep-saves] [--mark-frames]
//                          [--save-at N FILE | --load-at N FILE]
//
// --hash prints 'FRAME CRC32' after each frame; --keep-saves leaves the save
// directory (its path is printed last) for the caller to look at.
// --save-at writes the core's state after script frame N to FILE (as a front
// end writes a state file); --load-at starts from FILE's state in place of
// the first N frames (another process: the state must not depend on where
// this one mapped the core), and checks the golden frames after it.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/machine/dsp.h"
#include "console/machine/frame_crc.h"
#include "console/session/input_script.h"
#include "libretro.h"
#include "tests/frontends/libretro/script_pad.h"

namespace {

constexpr unsigned kWidth = 320, kHeight = 240;

// A system call that changes nothing, with arguments the instruction counter
// (tools/frame_insns) recognises: getppid(kFrameMark, kind, frame).
constexpr long kFrameMark = 0x71626f66;  // "qbof"
constexpr long kFrameBegins = 1, kFrameEnds = 2;

struct FrontEnd {
  std::string saveDir;
  uint32_t joypad = 0;
  const uint16_t* picture = nullptr;  // null: a repeat of the last
  bool badPicture = false;
  bool rgb565 = false;
  std::vector<int16_t> sound;  // stereo; little-endian on every target here, as a WAV file holds it
  bool shutdown = false;
};
FrontEnd fe;

bool environment(unsigned command, void* data) {
  switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
      return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
      *static_cast<bool*>(data) = true;
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      fe.rgb565 = *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_RGB565;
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
    case RETRO_ENVIRONMENT_SHUTDOWN:
      fe.shutdown = true;
      return true;
    default:
      return false;
  }
}

// The picture is checked after retro_run returns, outside the counted frame.
void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  if (width != kWidth || height != kHeight || pitch != kWidth * 2) fe.badPicture = true;
  fe.picture = static_cast<const uint16_t*>(data);
}

size_t audioBatch(const int16_t* samples, size_t frames) {
  fe.sound.insert(fe.sound.end(), samples, samples + frames * 2);
  return frames;
}

void audioSample(int16_t, int16_t) {}
void inputPoll() {}
int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
  if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
  return (fe.joypad >> id & 1u) ? 1 : 0;
}

#ifdef _WIN32
// Windows: the core is a DLL; the frame marks are for qemu-user's plugin only.
void markFrame(long, int) {}
void* dlopen(const char* path, int) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
void* dlsym(void* core, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(core), name));
}
void dlclose(void* core) { FreeLibrary(static_cast<HMODULE>(core)); }
const char* dlerror() { return "cannot load the core DLL"; }
#else
void markFrame(long kind, int frame) { syscall(SYS_getppid, kFrameMark, kind, static_cast<long>(frame)); }
#endif

template <typename F>
bool find(void* core, F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(core, name));
  if (!function) std::fprintf(stderr, "libretro_script_player: the core lacks %s\n", name);
  return function != nullptr;
}

// The golden replay's hashes: "audio CRC32 BYTES", then "FRAME MICROSECONDS CRC32".
struct Golden {
  uint32_t audioCrc = 0;
  size_t audioBytes = 0;
  std::map<int, uint32_t> frames;
};

bool readGolden(const std::string& path, Golden& golden) {
  std::ifstream in(path);
  std::string line;
  bool audio = false;
  while (std::getline(in, line)) {
    unsigned crc = 0;
    unsigned long long a = 0, b = 0;
    if (line.empty() || line[0] == '#') continue;
    if (std::sscanf(line.c_str(), "audio %x %llu", &crc, &a) == 2) {
      golden.audioCrc = crc;
      golden.audioBytes = a;
      audio = true;
    } else if (std::sscanf(line.c_str(), "%llu %llu %x", &a, &b, &crc) == 3) {
      golden.frames[static_cast<int>(a)] = crc;
    }
  }
  return audio && !golden.frames.empty();
}

// The golden sound is the launcher's capture, a WAV file: the core's sound
// after the silence it plays before the game's first write.
bool soundMatches(const Golden& golden) {
  constexpr size_t kWavHeaderBytes = 44;
  const auto* bytes = reinterpret_cast<const uint8_t*>(fe.sound.data());
  const size_t size = fe.sound.size() * sizeof(int16_t);
  if (golden.audioBytes < kWavHeaderBytes || size < golden.audioBytes - kWavHeaderBytes) return false;
  const size_t captured = golden.audioBytes - kWavHeaderBytes;
  const size_t silent = size - captured;
  for (size_t i = 0; i < silent; ++i)
    if (bytes[i] != 0) return false;
  uint8_t header[kWavHeaderBytes];
  dspWavHeader(header, captured / kDspFrameBytes);
  return crc32Update(crc32Update(0, header, sizeof header), bytes + silent, captured) == golden.audioCrc;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

int usage() {
  std::fprintf(stderr,
               "usage: libretro_script_player CORE SCRIPT [--frames N] [--golden HASHES] [--hash] "
               "[--keep-saves] [--mark-frames] [--save-at N FILE | --load-at N FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string corePath = argv[1], scriptPath = argv[2];
  std::string goldenPath;
  int frames = 0;
  bool printHashes = false, keepSaves = false, mark = false;
  int saveAt = 0, loadAt = 0;
  std::string statePath;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (arg == "--golden" && i + 1 < argc) goldenPath = argv[++i];
    else if (arg == "--hash") printHashes = true;
    else if (arg == "--keep-saves") keepSaves = true;
    else if (arg == "--mark-frames") mark = true;
    else if ((arg == "--save-at" || arg == "--load-at") && i + 2 < argc) {
      (arg == "--save-at" ? saveAt : loadAt) = std::atoi(argv[++i]);
      statePath = argv[++i];
    }
    else return usage();
  }

  std::string error;
  InputScript script;
  if (!script.load(scriptPath, error)) {
    std::fprintf(stderr, "libretro_script_player: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 2;
  }
  Golden golden;
  if (!goldenPath.empty()) {
    if (!readGolden(goldenPath, golden)) {
      std::fprintf(stderr, "libretro_script_player: %s holds no golden hashes\n", goldenPath.c_str());
      return 2;
    }
    if (frames == 0) frames = golden.frames.rbegin()->first;
  }
  if (frames <= 0) return usage();

#ifdef _WIN32
  std::error_code made;
  const std::string saveTemplate =
      (std::filesystem::temp_directory_path() / ("quibbo-player-" + std::to_string(GetCurrentProcessId()))).string();
  if (!std::filesystem::create_directory(saveTemplate, made)) {
    std::fprintf(stderr, "libretro_script_player: cannot create %s\n", saveTemplate.c_str());
    return 2;
  }
#else
  const char* tmp = std::getenv("TMPDIR");
  std::string saveTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/quibbo-player-XXXXXX";
  if (!mkdtemp(saveTemplate.data())) {
    std::perror("libretro_script_player: mkdtemp");
    return 2;
  }
#endif
  fe.saveDir = saveTemplate;

#ifdef _WIN32
  void* core = dlopen(corePath.c_str(), 0);
#else
  void* core = dlopen(corePath.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (!core) {
    std::fprintf(stderr, "libretro_script_player: %s\n", dlerror());
    return 2;
  }
  void (*setEnvironment)(retro_environment_t), (*setVideoRefresh)(retro_video_refresh_t),
      (*setAudioSample)(retro_audio_sample_t), (*setAudioBatch)(retro_audio_sample_batch_t),
      (*setInputPoll)(retro_input_poll_t), (*setInputState)(retro_input_state_t), (*init)(), (*deinit)(),
      (*unloadGame)(), (*run)();
  bool (*loadGame)(const retro_game_info*);
  size_t (*serializeSize)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
  if (!find(core, setEnvironment, "retro_set_environment") || !find(core, setVideoRefresh, "retro_set_video_refresh") ||
      !find(core, setAudioSample, "retro_set_audio_sample") ||
      !find(core, setAudioBatch, "retro_set_audio_sample_batch") || !find(core, setInputPoll, "retro_set_input_poll") ||
      !find(core, setInputState, "retro_set_input_state") || !find(core, init, "retro_init") ||
      !find(core, deinit, "retro_deinit") || !find(core, loadGame, "retro_load_game") ||
      !find(core, unloadGame, "retro_unload_game") || !find(core, run, "retro_run") ||
      !find(core, serializeSize, "retro_serialize_size") || !find(core, serialize, "retro_serialize") ||
      !find(core, unserialize, "retro_unserialize"))
    return 2;
  setEnvironment(environment);
  setVideoRefresh(videoRefresh);
  setAudioSample(audioSample);
  setAudioBatch(audioBatch);
  setInputPoll(inputPoll);
  setInputState(inputState);
  init();
  if (!loadGame(nullptr) || !fe.rgb565) {
    std::fprintf(stderr, "libretro_script_player: the core did not start\n");
    return 1;
  }
  fe.sound.reserve((static_cast<size_t>(frames) * 1471 + 44100) * 2);  // no growth in a counted frame

  if (loadAt > 0) {
    std::vector<uint8_t> state;
    if (!readBytes(statePath, state) || !unserialize(state.data(), state.size())) {
      std::fprintf(stderr, "libretro_script_player: the core did not load the state in %s\n", statePath.c_str());
      return 1;
    }
  }

  int status = 0;
  size_t goldenChecked = 0;
  for (int frame = loadAt + 1; frame <= frames; ++frame) {
    fe.joypad = joypadFor(script.at(static_cast<uint32_t>(frame - 1)));
    if (mark) markFrame(kFrameBegins, frame);
    run();
    const uint16_t* shown = fe.picture;
    run();
    if (mark) markFrame(kFrameEnds, frame);
    if (fe.badPicture || !shown) {
      std::fprintf(stderr, "libretro_script_player: frame %d: no picture of 320x240 RGB565\n", frame);
      return 1;
    }
    if (fe.picture) {
      std::fprintf(stderr, "libretro_script_player: frame %d: shown once, not twice\n", frame);
      return 1;
    }
    const uint32_t crc = frameCrc32(shown);
    if (frame == saveAt) {
      std::vector<uint8_t> state(serializeSize());
      if (!serialize(state.data(), state.size()) || !writeBytes(statePath, state)) {
        std::fprintf(stderr, "libretro_script_player: frame %d: no state written to %s\n", frame, statePath.c_str());
        return 1;
      }
    }
    if (printHashes) std::printf("%d %08x\n", frame, crc);
    auto expected = golden.frames.find(frame);
    if (expected != golden.frames.end()) {
      ++goldenChecked;
      if (expected->second != crc && status == 0) {
        std::printf("golden: frame %d differs: %08x recorded, %08x here\n", frame, expected->second, crc);
        status = 1;
      }
    }
  }
  unloadGame();
  deinit();
  dlclose(core);

  if (!goldenPath.empty() && status == 0 && loadAt > 0) {
    std::printf("golden: %zu frames of %d after the state loaded at frame %d as recorded\n", goldenChecked, frames,
                loadAt);
  } else if (!goldenPath.empty() && status == 0) {
    if (soundMatches(golden)) {
      std::printf("golden: %zu frames of %d and the sound (%zu bytes of WAV) as recorded\n", goldenChecked, frames,
                  golden.audioBytes);
    } else {
      std::printf("golden: the sound differs (%zu bytes here, %zu of WAV recorded)\n",
                  fe.sound.size() * sizeof(int16_t), golden.audioBytes);
      status = 1;
    }
  }
  if (fe.shutdown) std::printf("the core asked to shut down\n");
  if (keepSaves) {
    std::printf("saves: %s\n", fe.saveDir.c_str());
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(fe.saveDir, ignored);
  }
  return status;
}
