#include "console/session/replay_session.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "console/machine/frame_crc.h"
#include "console/machine/clock.h"
#include "console/machine/console.h"
#include "game/sha256.h"
#include "platform/data_file.h"
#include "platform/data_read_watch.h"

namespace {

// Room for a few minutes of real-clock reads before the first reallocation.
constexpr size_t kTimerStreamReserve = 1u << 20;
constexpr size_t kFrameReserve = 30 * 60 * 10;

constexpr int kTimerRead = static_cast<int>(ConsoleRead::Timer);
constexpr int kVsyncRead = static_cast<int>(ConsoleRead::PortB);

// Which reads a clock kind records: the virtual clock's timer and vsync are
// a function of the timer start and the game's own waits.
bool kept(ClockKind clock, ConsoleRead kind) {
  return clock == ClockKind::Real || (kind != ConsoleRead::Timer && kind != ConsoleRead::PortB);
}

uint8_t keptKinds(ClockKind clock) {
  uint8_t kinds = 0;
  for (int i = 0; i < kConsoleReadKinds; ++i)
    if (kept(clock, static_cast<ConsoleRead>(i))) kinds |= static_cast<uint8_t>(1u << i);
  return kinds;
}

struct Recorder {
  bool on = false;
  Replay replay;
  std::function<std::string()> songNow;
  // The song files this process saw read whole, by name: kept out of the
  // replay (and a state) unless a snapshot needs one that is not its song.
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> wholeSongs;
};
Recorder recorder;

// The first read of each name, of each way (a few bytes or whole).
bool readBefore(const std::string& name, bool whole) {
  for (const ReplayDataRead& read : recorder.replay.dataReads)
    if (read.name == name && read.whole() == whole) return true;
  return false;
}

void keepListed(const char* folder, const char* name) {
  const std::string entry = std::string(folder) + "/" + name;
  if (replayDataNameFits(entry) && recorder.replay.listed.size() < kReplayMaxDataReads)
    recorder.replay.listed.push_back(entry);
}

ReplayDataRead* newRead(const char* name, bool whole) {
  if (!replayDataNameFits(name) || readBefore(name, whole) || recorder.replay.dataReads.size() >= kReplayMaxDataReads)
    return nullptr;
  recorder.replay.dataReads.emplace_back();
  recorder.replay.dataReads.back().name = name;
  return &recorder.replay.dataReads.back();
}

void keepFailure(ReplayDataRead& read, const char* problem) {
  read.kind = problem ? ReplayDataRead::Unreadable : ReplayDataRead::Missing;
  if (problem) read.problem = problem;
}

void keepRead(const char* name, const char* bytes, long got, const char* problem) {
  ReplayDataRead* read = newRead(name, false);
  if (!read) return;
  if (got < 0) return keepFailure(*read, problem);
  read->kind = ReplayDataRead::Bytes;
  read->bytes.assign(bytes, bytes + got);
}

void keepWholeRead(const char* name, const uint8_t* bytes, uint32_t size, const char* problem) {
  ReplayDataRead* read = newRead(name, true);
  if (!read) return;
  if (!bytes) return keepFailure(*read, problem);
  read->kind = ReplayDataRead::WholeSong;
  read->song = sha256Hex(sha256(bytes, size));
  recorder.wholeSongs[read->song] = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
}

const DataReadWatcher kRecorderWatch = {keepListed, keepRead, keepWholeRead};

// A song file read whole that is not the song now played (one refused on the
// title) goes whole where the replay goes: a playback cannot be given it.
void holdOtherSongsWhole(Replay& replay, const std::string& song) {
  for (ReplayDataRead& read : replay.dataReads) {
    if (read.kind != ReplayDataRead::WholeSong || read.song == song) continue;
    auto seen = recorder.wholeSongs.find(read.song);
    if (seen == recorder.wholeSongs.end()) continue;
    read.kind = ReplayDataRead::WholeBytes;
    read.bytes = *seen->second;
  }
}

struct Player {
  bool on = false;
  Replay replay;
  PlaybackPace pace = PlaybackPace::Full;
  ReplayStreamReader readers[kConsoleReadKinds];
  uint64_t timerElapsed = 0;  // counts since power-on of the last timer value served, unwrapped
  uint32_t lastTimer = 0;
};
Player player;

[[noreturn]] void verdict(bool verified, uint32_t frame) {
  if (verified) std::printf(player.replay.header.statesUsed ? "verified, states were used\n" : "verified\n");
  else std::printf("diverged at frame %u\n", frame);
  player.on = false;  // the power-off that follows says nothing more
  std::fflush(stdout);
  consolePowerOff(verified ? 0 : 1);
}

// Real pace for a real-clock recording: a timer value is served no earlier
// than when it was read in the recorded session. The console's own clock
// measures the wait, so a pause of the player's holds the playback too.
void waitUntilTimerElapsed() {
  uint64_t dueNs = player.timerElapsed / 737 * 100000 + player.timerElapsed % 737 * 100000 / 737;
  for (uint64_t now = clockNanoseconds(); now < dueNs; now = clockNanoseconds())
    clockSleep((dueNs - now + 999) / 1000);
}

uint32_t serve(ConsoleRead kind, uint32_t) {
  uint32_t value = 0;
  if (!player.readers[static_cast<int>(kind)].next(value)) verdict(false, consoleFlipCount() + 1);
  if (kind == ConsoleRead::Timer) {
    uint32_t step = value - player.lastTimer;
    if (step < 0x80000000u) player.timerElapsed += step;  // a recorded timer never goes backwards
    player.lastTimer = value;
    if (player.pace == PlaybackPace::Real && clockKind() == ClockKind::Real) waitUntilTimerElapsed();
  }
  return value;
}

}  // namespace

void readScoreTable(bool& exists, std::vector<uint8_t>& table, const char* scoreFile) {
  // The game's own reader, so the recording holds what the game loads: never
  // a link's target or a FIFO's wait, where the game takes the default table.
  table.resize(kReplayMaxScoreTableBytes);
  const char* problem = nullptr;
  const long got = readDataFile(scoreFile, reinterpret_cast<char*>(table.data()), table.size(), &problem);
  exists = got >= 0;
  table.resize(exists ? static_cast<size_t>(got) : 0);
}

void recordBegin(const ReplayHeader& header, bool hasScoreTable, const std::vector<uint8_t>& scoreTable,
                 std::function<std::string()> songNow) {
  recorder.replay = Replay();
  recorder.songNow = std::move(songNow);
  recorder.wholeSongs.clear();
  watchDataReads(&kRecorderWatch);
  recorder.replay.header = header;
  recorder.replay.hasScoreTable = hasScoreTable;
  recorder.replay.scoreTable = scoreTable;
  if (header.clock == ClockKind::Real) recorder.replay.reads[kTimerRead].bytes.reserve(kTimerStreamReserve);
  if (header.clock == ClockKind::Real) recorder.replay.reads[kVsyncRead].bytes.reserve(kTimerStreamReserve);
  recorder.replay.frameCrcs.reserve(kFrameReserve);
  recorder.on = true;
  ClockKind clock = header.clock;
  consoleHooks().onRead = [](ConsoleRead kind, uint32_t live) {
    recorder.replay.reads[static_cast<int>(kind)].append(live);
    return live;
  };
  consoleHooks().onReadKinds = keptKinds(clock);
}

bool recording() { return recorder.on; }

void recordFlip(const uint16_t* shown) {
  if (recorder.on) recorder.replay.frameCrcs.push_back(shown ? frameCrc32(shown) : 0u);
}

Replay recordSnapshot(uint32_t roundScore) {
  Replay copy = recorder.replay;
  copy.header.frames = static_cast<uint32_t>(copy.frameCrcs.size());
  copy.header.roundScore = roundScore;
  if (recorder.songNow) copy.header.song = recorder.songNow();
  // What the game read is kept only once it listed its songs folder: a
  // session without one is written as before.
  if (copy.listed.empty()) copy.dataReads.clear();
  holdOtherSongsWhole(copy, copy.header.song);
  return copy;
}

bool recordSave(Replay& replay) {
  if (!recorder.on) return false;
  // Another process loading the state has only the song played.
  if (recorder.songNow) holdOtherSongsWhole(recorder.replay, recorder.songNow());
  replay = recorder.replay;
  return true;
}

void recordRestore(bool on, const Replay& replay) {
  if (!on || !recorder.on) return;  // a session not recorded stays so, and the other way round
  recorder.replay = replay;
  recorder.replay.header.statesUsed = true;
}

void playbackBegin(const Replay& replay, PlaybackPace pace) {
  player.replay = replay;
  player.pace = pace;
  for (int i = 0; i < kConsoleReadKinds; ++i) player.readers[i] = ReplayStreamReader(&player.replay.reads[i]);
  player.lastTimer = replay.header.timerStart;
  player.timerElapsed = 0;
  player.on = true;
  consoleHooks().onRead = serve;
  consoleHooks().onReadKinds = keptKinds(replay.header.clock);
}

bool playingBack() { return player.on; }

void playbackFlip(uint32_t flips, const uint16_t* shown) {
  if (!player.on) return;
  const std::vector<uint32_t>& crcs = player.replay.frameCrcs;
  if (flips > crcs.size() || crcs[flips - 1] != (shown ? frameCrc32(shown) : 0u)) verdict(false, flips);
  if (flips == crcs.size()) verdict(true, flips);
}

void playbackPowerOff() {
  if (!player.on) return;
  // Closed by the player, or the game quit: nothing differed, but not all was seen.
  std::printf("stopped at frame %u of %zu\n", consoleFlipCount(), player.replay.frameCrcs.size());
  player.on = false;
  std::fflush(stdout);
  consolePowerOff(1);
}
