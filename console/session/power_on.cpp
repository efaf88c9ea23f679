/*
 * Brings up a session's pieces in a fixed order: data directory, console, song name, playback or
 * recording, co-processor engine, front-end hooks. The directory comes first because it is the one
 * step whose failure ends the call, so a false return leaves the console off.
 */
#include "console/session/power_on.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/session/console_state.h"
#include "platform/data_file.h"

bool powerOnSession(const PowerOnConfig& config, std::string& error) {
  if (!useDataDirectory(config.dataDir.empty() ? nullptr : config.dataDir.c_str())) {
    error = "cannot use data directory " + config.dataDir + ": " + std::strerror(errno);
    return false;
  }
  consolePowerOn({config.clock, config.timerStart});
  std::function<std::string()> songNow = config.songNow;
  // The lambda holds its own copy of the song, so it does not depend on config staying alive.
  if (!songNow) songNow = [song = config.song] { return song; };
  consoleStateSetSong(songNow);
  // Playback wins when record is set too.
  if (config.playback) {
    playbackBegin(*config.playback, config.playbackPace);
  } else if (config.record) {
    ReplayHeader header;
    header.clock = config.clock;
    header.coproc = config.coproc.kind;
    header.timerStart = config.timerStart;
    header.song = config.song;
    bool hasScoreTable = false;
    std::vector<uint8_t> scoreTable;
    readScoreTable(hasScoreTable, scoreTable, config.scoreFile);
    recordBegin(header, hasScoreTable, scoreTable, songNow);
  }
  coprocEngineInstall(config.coproc);
  consoleHooks().onFlip = config.onFlip;
  consoleHooks().onPowerOff = config.onPowerOff;
  return true;
}
