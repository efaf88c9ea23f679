#include "console/session/replay_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/session/host_files.h"
#include "platform/data_file.h"

namespace {

constexpr int kMaxVarintBytes = 5;  // 32 bits, 7 a byte

void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t zigzag(uint32_t difference) {
  return (difference << 1) ^ (0u - (difference >> 31));
}
uint32_t unzigzag(uint32_t v) { return (v >> 1) ^ (0u - (v & 1)); }

// Reads a varint of at most 32 bits (or 64 with wide) from [p, end).
bool getVarint(const uint8_t*& p, const uint8_t* end, uint64_t& value, bool wide = false) {
  value = 0;
  int limit = wide ? 10 : kMaxVarintBytes;
  for (int i = 0; i < limit; ++i) {
    if (p == end) return false;
    uint8_t byte = *p++;
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return wide || value <= 0xFFFFFFFFull;
  }
  return false;
}

// One 32-bit varint from a stream's bytes.
bool getValue(const std::vector<uint8_t>& bytes, size_t& position, uint32_t& value) {
  const uint8_t* p = bytes.data() + position;
  uint64_t v = 0;
  if (!getVarint(p, bytes.data() + bytes.size(), v)) return false;
  position = static_cast<size_t>(p - bytes.data());
  value = static_cast<uint32_t>(v);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A song name as its 32 bytes; false unless it is 64 lower-case hex digits.
bool songNameBytes(const std::string& hex, std::vector<uint8_t>& bytes) {
  if (hex.size() != 2 * kReplaySongNameBytes) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

uint16_t formatVersion(const Replay& replay) { return replay.header.song.empty() ? 1 : 2; }

std::vector<uint8_t> encodePayload(const Replay& replay) {
  std::vector<uint8_t> out;
  putVarint(out, replay.hasScoreTable ? replay.scoreTable.size() + 1 : 0);
  if (replay.hasScoreTable) out.insert(out.end(), replay.scoreTable.begin(), replay.scoreTable.end());
  std::vector<uint8_t> song;
  if (formatVersion(replay) == 2 && songNameBytes(replay.header.song, song)) {
    putVarint(out, song.size());
    out.insert(out.end(), song.begin(), song.end());
  }
  for (const ReplayStream& stream : replay.reads) {
    putVarint(out, stream.count);
    putVarint(out, stream.bytes.size());
    out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
  }
  for (uint32_t crc : replay.frameCrcs) put32(out, crc);
  return out;
}

bool decodePayload(const std::vector<uint8_t>& payload, uint32_t frames, unsigned version, Replay& replay,
                   std::string& error) {
  const uint8_t* p = payload.data();
  const uint8_t* end = p + payload.size();
  auto remaining = [&] { return static_cast<uint64_t>(end - p); };
  uint64_t tableField = 0;
  if (!getVarint(p, end, tableField, true) || tableField > kReplayMaxScoreTableBytes + 1 ||
      tableField > remaining() + 1) {
    error = "bad score table size";
    return false;
  }
  replay.hasScoreTable = tableField != 0;
  replay.scoreTable.clear();
  if (replay.hasScoreTable) {
    replay.scoreTable.assign(p, p + (tableField - 1));
    p += tableField - 1;
  }
  if (version >= 2) {
    uint64_t songBytes = 0;
    if (!getVarint(p, end, songBytes) || songBytes != kReplaySongNameBytes || songBytes > remaining()) {
      error = "bad song name";
      return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < kReplaySongNameBytes; ++i, ++p) {
      replay.header.song += kDigits[*p >> 4];
      replay.header.song += kDigits[*p & 15];
    }
  }
  for (ReplayStream& stream : replay.reads) {
    uint64_t count = 0, size = 0;
    if (!getVarint(p, end, count, true) || !getVarint(p, end, size, true) || size > remaining() ||
        count > size) {
      error = "bad read stream size";
      return false;
    }
    stream.bytes.assign(p, p + size);
    stream.count = count;
    p += size;
    // Every value must be there and nothing else, so a playback never meets a
    // broken varint.
    size_t position = 0;
    uint32_t value = 0;
    for (uint64_t i = 0; i < count; ++i) {
      if (!getValue(stream.bytes, position, value)) {
        error = "bad read stream";
        return false;
      }
      stream.last += unzigzag(value);
    }
    if (position != stream.bytes.size()) {
      error = "bad read stream";
      return false;
    }
  }
  if (remaining() != static_cast<uint64_t>(frames) * 4) {
    error = "frame checks do not match the frame count";
    return false;
  }
  replay.frameCrcs.resize(frames);
  for (uint32_t i = 0; i < frames; ++i) replay.frameCrcs[i] = get32(p + 4 * i);
  return true;
}

// The most a replay of this header's frames can take on disk: its payload
// limit, plus what zlib adds to a payload it cannot pack.
size_t fileLimit(const uint8_t* header, size_t size, size_t limit) {
  ReplayHeader decoded;
  std::string ignored;
  if (!decodeReplayHeader(header, size, decoded, ignored)) return limit;
  const uint64_t payload = replayPayloadLimit(decoded.frames);
  return static_cast<size_t>(std::min<uint64_t>(limit, kReplayHeaderBytes + payload + payload / 1024 + 64 + 1));
}

// Reads up to limit bytes (fewer once the header tells how many its frames
// can need). A name that is not a regular file is refused: a FIFO would wait.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit, std::string& error) {
  const int fd = openFile(path, O_RDONLY | O_NONBLOCK);
  struct stat opened;
  if (fd < 0 || fstat(fd, &opened) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(opened.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    close(fd);
    return false;
  }
  bytes.clear();
  uint8_t chunk[65536];
  bool headerSeen = false;
  while (bytes.size() < limit) {
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (!headerSeen && bytes.size() >= kReplayHeaderBytes) {
      headerSeen = true;
      limit = fileLimit(bytes.data(), bytes.size(), limit);
    }
  }
  close(fd);
  return true;
}

}  // namespace

uint64_t replayPayloadLimit(uint32_t frames) {
  return uint64_t{kReplayMaxScoreTableBytes} + kReplayMaxStartBytes + uint64_t{frames} * kReplayMaxBytesPerFrame;
}

void ReplayStream::append(uint32_t value) {
  putVarint(bytes, zigzag(value - last));
  last = value;
  ++count;
}

bool ReplayStreamReader::next(uint32_t& value) {
  if (!stream_ || taken_ >= stream_->count) return false;
  uint32_t v = 0;
  if (!getValue(stream_->bytes, position_, v)) return false;
  last_ += unzigzag(v);
  ++taken_;
  value = last_;
  return true;
}

std::vector<uint8_t> encodeReplay(const Replay& replay) {
  std::vector<uint8_t> payload = encodePayload(replay);
  std::vector<uint8_t> packed;
  uint8_t packing = packReplayPayload(payload, packed);
  std::vector<uint8_t> out(kReplayMagic, kReplayMagic + 4);
  out.push_back(static_cast<uint8_t>(formatVersion(replay)));
  out.push_back(static_cast<uint8_t>(formatVersion(replay) >> 8));
  out.push_back(packing);
  out.push_back(replay.header.clock == ClockKind::Real ? 0 : 1);
  out.push_back(replay.header.coproc == CoprocEngineKind::Native ? 0 : 1);
  out.push_back(replay.header.statesUsed ? kReplayStatesUsed : 0);
  out.insert(out.end(), 2, 0);
  put32(out, replay.header.timerStart);
  put32(out, static_cast<uint32_t>(replay.frameCrcs.size()));
  put32(out, replay.header.roundScore);
  put32(out, static_cast<uint32_t>(payload.size()));
  put32(out, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

bool decodeReplayHeader(const uint8_t* data, size_t size, ReplayHeader& header, std::string& error) {
  if (size < kReplayHeaderBytes) {
    error = size >= 4 && std::memcmp(data, kReplayMagic, 4) == 0 ? "truncated header" : "not a replay file";
    return false;
  }
  if (std::memcmp(data, kReplayMagic, 4) != 0) {
    error = "not a replay file";
    return false;
  }
  unsigned version = data[4] | data[5] << 8;
  if (version > kReplayVersion) {
    error = "made by a newer quibbo (format " + std::to_string(version) + ", this one reads up to " +
            std::to_string(kReplayVersion) + ")";
    return false;
  }
  if (version == 0 || data[7] > 1 || data[8] > 1 || (data[9] & ~kReplayStatesUsed) != 0) {
    error = "bad header";
    return false;
  }
  header.clock = data[7] == 0 ? ClockKind::Real : ClockKind::Virtual;
  header.coproc = data[8] == 0 ? CoprocEngineKind::Native : CoprocEngineKind::Arm;
  header.statesUsed = (data[9] & kReplayStatesUsed) != 0;
  header.timerStart = get32(data + 12);
  header.frames = get32(data + 16);
  header.roundScore = get32(data + 20);
  if (header.frames > kReplayMaxFrames || get32(data + 24) > kReplayMaxPayloadBytes) {
    error = "absurd sizes in the header";
    return false;
  }
  return true;
}

bool decodeReplay(const uint8_t* data, size_t size, Replay& replay, std::string& error) {
  replay = Replay();
  if (!decodeReplayHeader(data, size, replay.header, error)) return false;
  uint32_t unpackedSize = get32(data + 24);
  uint32_t packedSize = get32(data + 28);
  if (packedSize > size - kReplayHeaderBytes) {
    error = "truncated (" + std::to_string(size - kReplayHeaderBytes) + " of " + std::to_string(packedSize) +
            " payload bytes)";
    return false;
  }
  if (packedSize < size - kReplayHeaderBytes) {
    error = "trailing bytes after the payload";
    return false;
  }
  // zlib packs at most about 1032 to 1: a header claiming more lies, and must
  // not make the reader allocate it.
  if (data[6] != 0 && unpackedSize / 1032 > packedSize) {
    error = "absurd sizes in the header";
    return false;
  }
  if (unpackedSize > replayPayloadLimit(replay.header.frames)) {
    error = "payload of " + std::to_string(unpackedSize) + " bytes, more than " +
            std::to_string(replay.header.frames) + " frames can need";
    return false;
  }
  std::vector<uint8_t> payload;
  if (!unpackReplayPayload(data[6], data + kReplayHeaderBytes, packedSize, unpackedSize, payload, error))
    return false;
  return decodePayload(payload, replay.header.frames, data[4] | data[5] << 8, replay, error);
}

bool writeReplayFile(const std::string& path, const Replay& replay, std::string& error) {
  const std::vector<uint8_t> bytes = encodeReplay(replay);
  if (!replaceDataFile(path.c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool readReplayFile(const std::string& path, Replay& replay, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, static_cast<size_t>(kReplayMaxPayloadBytes) + kReplayHeaderBytes + 1, error))
    return false;
  if (!decodeReplay(bytes.data(), bytes.size(), replay, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool readReplayHeader(const std::string& path, ReplayHeader& header, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, kReplayHeaderBytes, error)) return false;
  if (!decodeReplayHeader(bytes.data(), bytes.size(), header, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
