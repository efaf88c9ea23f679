// Any bytes as a replay file: refused with a reason or decoded; what decodes
// encodes and decodes again to the same session, and every stream walks to
// its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/session/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Replay replay;
  std::string error;
  if (!decodeReplay(data, size, replay, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const ReplayStream& stream : replay.reads) {
    ReplayStreamReader reader(&stream);
    uint64_t values = 0;
    for (uint32_t value; reader.next(value);) ++values;
    if (values != stream.count) std::abort();
  }
  const std::vector<uint8_t> again = encodeReplay(replay);
  Replay back;
  if (!decodeReplay(again.data(), again.size(), back, error)) std::abort();
  if (back.frameCrcs != replay.frameCrcs || back.scoreTable != replay.scoreTable ||
      back.hasScoreTable != replay.hasScoreTable || back.header.timerStart != replay.header.timerStart)
    std::abort();
  for (int i = 0; i < kConsoleReadKinds; ++i)
    if (back.reads[i].bytes != replay.reads[i].bytes || back.reads[i].count != replay.reads[i].count) std::abort();
  return 0;
}
