/*
 * Turns a Replay into the bytes of a replay file and back, and reads and writes those bytes on
 * disk. Encoding builds and packs the payload first, because the header in front of it holds both
 * sizes. Decoding goes from cheap checks to costly ones: header, claimed sizes, unpacking, then a
 * walk over the payload in the order encodePayload wrote it. The get helpers share a cursor p that
 * they move forward and an end they must not pass. Reading from disk is bounded too, by a limit
 * that shrinks once the header is known.
 */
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

// Low seven bits go first, and the high bit of a byte says that more follow: 300 becomes AC 02.
// Zero still takes one byte, which decodePayload relies on when it compares a stream's count with
// its size.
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

// Treats the wrapping difference as signed and moves the sign to the lowest bit, so small steps
// either way stay short as varints: 0 gives 0, -1 gives 1, 1 gives 2, -2 gives 3.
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
    // Five bytes carry up to 35 bits, so a narrow read must still refuse a value above 32 bits;
    // getValue casts the result to uint32_t without looking again.
    if (!(byte & 0x80)) return wide || value <= 0xFFFFFFFFull;
  }
  return false;
}

// One 32-bit varint from a stream's bytes.
bool getValue(const std::vector<uint8_t>& bytes, size_t& position, uint32_t& value) {
  // Works on a copy of the cursor, so position moves only when a whole value was read.
  const uint8_t* p = bytes.data() + position;
  uint64_t v = 0;
  if (!getVarint(p, bytes.data() + bytes.size(), v)) return false;
  position = static_cast<size_t>(p - bytes.data());
  value = static_cast<uint32_t>(v);
  return true;
}

// Upper-case digits are refused, so a hash has one spelling and song names can be compared as
// plain strings, as replaySongNotHeld does.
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

// Picks the lowest version that can carry the replay. The listed names decide on version 3, so
// dataReads without a listed name are not written.
uint16_t formatVersion(const Replay& replay) {
  if (!replay.listed.empty()) return 3;
  return replay.header.song.empty() ? 1 : 2;
}

void putBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  putVarint(out, size);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

void putText(std::vector<uint8_t>& out, const std::string& text) { putBytes(out, text.data(), text.size()); }

// A varint length and as many bytes, at most most of them.
bool getBytes(const uint8_t*& p, const uint8_t* end, uint64_t most, const uint8_t*& bytes, size_t& size) {
  uint64_t length = 0;
  // The length is compared in 64 bits with what is left before p moves, so a huge claim can
  // neither wrap nor carry the cursor past end.
  if (!getVarint(p, end, length, true) || length > most || length > static_cast<uint64_t>(end - p)) return false;
  bytes = p;
  size = static_cast<size_t>(length);
  p += length;
  return true;
}

bool getText(const uint8_t*& p, const uint8_t* end, uint64_t most, std::string& text) {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!getBytes(p, end, most, bytes, size)) return false;
  text.assign(reinterpret_cast<const char*>(bytes), size);
  return true;
}

void putDataReads(std::vector<uint8_t>& out, const Replay& replay) {
  putVarint(out, replay.listed.size());
  for (const std::string& name : replay.listed) putText(out, name);
  putVarint(out, replay.dataReads.size());
  for (const ReplayDataRead& read : replay.dataReads) {
    putText(out, read.name);
    out.push_back(read.kind);
    std::vector<uint8_t> song;
    if (read.kind == ReplayDataRead::Unreadable) putText(out, read.problem);
    if (read.kind == ReplayDataRead::Bytes || read.kind == ReplayDataRead::WholeBytes)
      putBytes(out, read.bytes.data(), read.bytes.size());
    if (read.kind == ReplayDataRead::WholeSong && songNameBytes(read.song, song))
      out.insert(out.end(), song.begin(), song.end());
  }
}

const char kHexDigits[] = "0123456789abcdef";

std::string hexOf(const uint8_t* bytes, size_t size) {
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kHexDigits[bytes[i] >> 4];
    hex += kHexDigits[bytes[i] & 15];
  }
  return hex;
}

bool getDataReads(const uint8_t*& p, const uint8_t* end, Replay& replay, std::string& error) {
  uint64_t count = 0;
  uint64_t total = 0;
  auto bad = [&](const char* why) {
    error = why;
    return false;
  };
  // The count is checked before the resize, so a broken file cannot ask for more than
  // kReplayMaxDataReads entries. The second count below follows the same rule.
  if (!getVarint(p, end, count, true) || count > kReplayMaxDataReads) return bad("bad folder listing");
  replay.listed.resize(static_cast<size_t>(count));
  for (std::string& name : replay.listed)
    if (!getText(p, end, kReplayMaxDataNameBytes, name) || !replayDataNameFits(name) ||
        name.find('/') == std::string::npos)
      return bad("bad folder listing");
  if (!getVarint(p, end, count, true) || count > kReplayMaxDataReads) return bad("bad data file read");
  replay.dataReads.resize(static_cast<size_t>(count));
  for (ReplayDataRead& read : replay.dataReads) {
    // The cursor is tested against end before the kind byte is looked at, and the byte against the
    // last enumerator before it is cast, so the switch meets known kinds only.
    if (!getText(p, end, kReplayMaxDataNameBytes, read.name) || !replayDataNameFits(read.name) || p == end ||
        *p > ReplayDataRead::WholeBytes)
      return bad("bad data file read");
    read.kind = static_cast<ReplayDataRead::Kind>(*p++);
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    switch (read.kind) {
      case ReplayDataRead::Missing:
        break;
      case ReplayDataRead::Unreadable:
        if (!getText(p, end, kReplayMaxDataNameBytes, read.problem)) return bad("bad data file read");
        break;
      case ReplayDataRead::Bytes:
      case ReplayDataRead::WholeBytes:
        // The byte limit is shared by the file's reads together: after 60 MiB, the next one may
        // bring at most 4 MiB. Since total never passes the limit, the subtraction cannot wrap.
        if (!getBytes(p, end, kReplayMaxDataReadBytes - total, bytes, size)) return bad("bad data file read");
        total += size;
        read.bytes.assign(bytes, bytes + size);
        break;
      case ReplayDataRead::WholeSong:
        if (static_cast<size_t>(end - p) < kReplaySongNameBytes) return bad("bad data file read");
        read.song = hexOf(p, kReplaySongNameBytes);
        p += kReplaySongNameBytes;
        break;
    }
  }
  return true;
}

// The order of the fields here must match decodePayload step by step; nothing in the payload marks
// where a part begins.
std::vector<uint8_t> encodePayload(const Replay& replay) {
  std::vector<uint8_t> out;
  // Adding one keeps an empty score table (1) apart from none at all (0).
  putVarint(out, replay.hasScoreTable ? replay.scoreTable.size() + 1 : 0);
  if (replay.hasScoreTable) out.insert(out.end(), replay.scoreTable.begin(), replay.scoreTable.end());
  std::vector<uint8_t> song;
  if (formatVersion(replay) >= 2) {
    if (songNameBytes(replay.header.song, song)) {
      putVarint(out, song.size());
      out.insert(out.end(), song.begin(), song.end());
    } else {
      putVarint(out, 0);  // version 3: the built-in song
    }
  }
  if (formatVersion(replay) == 3) putDataReads(out, replay);
  for (const ReplayStream& stream : replay.reads) {
    putVarint(out, stream.count);
    putVarint(out, stream.bytes.size());
    out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
  }
  // The checks need no count of their own: the header's frame count gives it, and decodePayload
  // requires them to fill the rest of the payload exactly.
  for (uint32_t crc : replay.frameCrcs) put32(out, crc);
  return out;
}

bool decodePayload(const std::vector<uint8_t>& payload, uint32_t frames, unsigned version, Replay& replay,
                   std::string& error) {
  const uint8_t* p = payload.data();
  const uint8_t* end = p + payload.size();
  auto remaining = [&] { return static_cast<uint64_t>(end - p); };
  uint64_t tableField = 0;
  // The field is one more than the table's size, hence the + 1 on both limits: a 10-byte table has
  // field 11 and needs 10 bytes after it.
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
    if (!getVarint(p, end, songBytes) || (songBytes != kReplaySongNameBytes && !(version >= 3 && songBytes == 0)) ||
        songBytes > remaining()) {
      error = "bad song name";
      return false;
    }
    // With the zero length that version 3 allows, this gives an empty string, which stands for the
    // built-in song.
    replay.header.song = hexOf(p, static_cast<size_t>(songBytes));
    p += songBytes;
  }
  // A version 3 payload must list at least one name, because formatVersion chooses 3 for no other
  // reason. If the reads parsed well but the list is empty, no message may have been set yet.
  if (version >= 3 && (!getDataReads(p, end, replay, error) || replay.listed.empty())) {
    if (error.empty()) error = "bad folder listing";
    return false;
  }
  for (ReplayStream& stream : replay.reads) {
    uint64_t count = 0, size = 0;
    // Each value takes at least one byte, so a count above the size cannot be true. This also
    // bounds the loop below by the bytes really there.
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
      // Summing the differences leaves last as append left it, so a decoded stream could be
      // appended to further.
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
  // A header that does not decode keeps the caller's limit; the reason is dropped here because the
  // caller decodes the same bytes again and reports it.
  if (!decodeReplayHeader(header, size, decoded, ignored)) return limit;
  const uint64_t payload = replayPayloadLimit(decoded.frames, header[4] | header[5] << 8);
  // For 1000 frames of version 1 the payload limit is 3121152 bytes, and the file limit 32 +
  // 3121152 + 3048 + 64 + 1 = 3124297. The last 1 lets an overlong file still show as too long
  // instead of being cut to a size that fits.
  return static_cast<size_t>(std::min<uint64_t>(limit, kReplayHeaderBytes + payload + payload / 1024 + 64 + 1));
}

// Reads up to limit bytes (fewer once the header tells how many its frames
// can need). A name that is not a regular file is refused: a FIFO would wait.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit, std::string& error) {
  const int fd = openRegularFile(path, error);
  if (fd < 0) return false;
  bytes.clear();
  uint8_t chunk[65536];
  bool headerSeen = false;
  while (bytes.size() < limit) {
    const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The message is built before close, which may change errno.
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A read may return fewer bytes than asked for, so the header is looked at once enough has
    // gathered. The new limit is never above the old one, so readReplayHeader still stops at the
    // header.
    if (!headerSeen && bytes.size() >= kReplayHeaderBytes) {
      headerSeen = true;
      limit = fileLimit(bytes.data(), bytes.size(), limit);
    }
  }
  close(fd);
  return true;
}

}  // namespace

// Computed in 64 bits: the largest frame count times the bytes per frame is 2^36, too much for 32.
uint64_t replayPayloadLimit(uint32_t frames, unsigned version) {
  return uint64_t{kReplayMaxScoreTableBytes} + kReplayMaxStartBytes + (version >= 3 ? kReplayMaxDataReadBytes : 0) +
         uint64_t{frames} * kReplayMaxBytesPerFrame;
}

// Gives the first such song. In a session of the built-in song the header's name is empty, so any
// song file read whole counts.
std::string replaySongNotHeld(const Replay& replay) {
  for (const ReplayDataRead& read : replay.dataReads)
    if (read.kind == ReplayDataRead::WholeSong && read.song != replay.header.song) return read.song;
  return "";
}

bool replayDataNameFits(const std::string& name) {
  if (name.empty() || name.size() > kReplayMaxDataNameBytes) return false;
  const size_t slash = name.find('/');
  if (slash != std::string::npos && name.find('/', slash + 1) != std::string::npos) return false;
  // A plain name gets "x" as its second part, which passes, so one loop checks both shapes.
  // "songs/a" is split into "songs" and "a"; "a/b/c" was already refused for its second slash.
  const std::string parts[2] = {name.substr(0, slash), slash == std::string::npos ? "x" : name.substr(slash + 1)};
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos ||
        part.find('\\') != std::string::npos)
      return false;
  return true;
}

// The subtraction wraps at 32 bits, and the reader's addition wraps back. Appending 100, 103, 101
// stores the differences 100, 3, -2 as 200, 6, 3: the four bytes C8 01 06 03, with a count of 3.
void ReplayStream::append(uint32_t value) {
  putVarint(bytes, zigzag(value - last));
  last = value;
  ++count;
}

// Rebuilds each value by adding its difference to the one before, starting from 0. A null stream
// counts as used up, and value is left alone on false. The reader keeps a pointer, so the stream
// must outlive it.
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
  // The frame count comes from the checks actually held, not from header.frames, so the two cannot
  // disagree in the file.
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
  // The version is judged before the fields after it, so a file of a later format gets the message
  // about its version and not "bad header".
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
  // Starting from an empty Replay matters beyond tidiness: decodePayload adds onto each stream's
  // last, which must begin at 0. After a failure the replay may be partly filled.
  replay = Replay();
  if (!decodeReplayHeader(data, size, replay.header, error)) return false;
  uint32_t unpackedSize = get32(data + 24);
  uint32_t packedSize = get32(data + 28);
  // The subtraction cannot wrap, since decodeReplayHeader has refused anything shorter than the
  // header.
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
  if (unpackedSize > replayPayloadLimit(replay.header.frames, data[4] | data[5] << 8)) {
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
  // The file is encoded whole in memory before the disk is touched.
  const std::vector<uint8_t> bytes = encodeReplay(replay);
  if (!replaceDataFile(path.c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool readReplayFile(const std::string& path, Replay& replay, std::string& error) {
  std::vector<uint8_t> bytes;
  // One byte more than the largest payload with its header, so a longer file is noticed and not
  // silently cut to fit.
  if (!readWholeFile(path, bytes, static_cast<size_t>(kReplayMaxPayloadBytes) + kReplayHeaderBytes + 1, error))
    return false;
  if (!decodeReplay(bytes.data(), bytes.size(), replay, error)) {
    // decodeReplay sees only bytes, so the file's name is put before its message here.
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool readReplayHeader(const std::string& path, ReplayHeader& header, std::string& error) {
  std::vector<uint8_t> bytes;
  // Reads no more than the header, so the cost does not grow with the replay. The payload goes
  // unchecked, and header.song is not filled in.
  if (!readWholeFile(path, bytes, kReplayHeaderBytes, error)) return false;
  if (!decodeReplayHeader(bytes.data(), bytes.size(), header, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
