// The replay file: what is written reads back the same, and broken files are
// refused with a reason, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "console/session/replay_file.h"

namespace {

// Unpacks a stream by reading until next() returns false. The tests compare these values, and the
// mutation test checks their number against the count the stream claims.
std::vector<uint32_t> valuesOf(const ReplayStream& stream) {
  std::vector<uint32_t> values;
  ReplayStreamReader reader(&stream);
  uint32_t v;
  while (reader.next(v)) values.push_back(v);
  return values;
}

// A small real-clock session: a timer that wraps past 2^32, a vsync input
// that toggles, buttons pressed and released, a score table.
Replay sampleReplay() {
  Replay r;
  r.header.clock = ClockKind::Real;
  r.header.coproc = CoprocEngineKind::Arm;
  r.header.timerStart = 0xFFFFF000u;
  r.header.roundScore = 1234;
  r.header.statesUsed = true;
  r.hasScoreTable = true;
  // The zero in the middle would cut the table to three bytes if it were handled as a C string.
  r.scoreTable = {'A', 'B', 'C', 0, 1, 2, 0xFF};
  // The start is 4096 below 2^32. The first steps are 700, 737, 774, 811, 848 and 885, 4755
  // together, so the sixth read wraps and comes out as 659.
  uint32_t timer = r.header.timerStart;
  for (int i = 0; i < 500; ++i) {
    timer += 700 + (i * 37) % 300;
    r.reads[static_cast<int>(ConsoleRead::Timer)].append(timer);
    // Changes every 17 reads, which gives runs of one value: 17 times 0xFFEF, then 17 times
    // 0xFFFF, and so on.
    r.reads[static_cast<int>(ConsoleRead::PortB)].append((i / 17) % 2 ? 0xFFFF : 0xFFEF);
  }
  for (uint32_t v : {0xFFFFu, 0xFEFFu, 0xFEFFu, 0xFFFFu}) r.reads[static_cast<int>(ConsoleRead::PortC)].append(v);
  r.reads[static_cast<int>(ConsoleRead::PortM)].append(0xFFFB);
  // header.frames is left alone: the written file has to take its count from this list. The
  // broken-file test relies on there being 40, as it writes 41 into the header to make the two
  // disagree.
  for (uint32_t f = 0; f < 40; ++f) r.frameCrcs.push_back(f * 0x9E3779B9u);
  return r;
}

// Leaves bytes, problem and song empty; the caller fills in the one that belongs to the kind.
ReplayDataRead dataRead(const std::string& name, ReplayDataRead::Kind kind) {
  ReplayDataRead read;
  read.name = name;
  read.kind = kind;
  return read;
}

// A session whose game listed its songs folder and read of it: each way a
// file can have been read.
Replay folderReplay(const std::string& song) {
  Replay r = sampleReplay();
  r.header.song = song;
  // The listing and the reads differ on purpose: notes.txt is listed but not read, and
  // q1scores.dat is read though it lies outside the folder. Two songs are read twice, each time as
  // a different kind.
  r.listed = {"songs/a.qsong", "songs/notes.txt", "songs/b.qsong", "songs/gone.qsong", "songs/dir.qsong"};
  r.dataReads = {dataRead("q1scores.dat", ReplayDataRead::Bytes), dataRead("songs/a.qsong", ReplayDataRead::Bytes),
                 dataRead("songs/b.qsong", ReplayDataRead::Bytes), dataRead("songs/gone.qsong", ReplayDataRead::Missing),
                 dataRead("songs/dir.qsong", ReplayDataRead::Unreadable),
                 dataRead("songs/b.qsong", ReplayDataRead::WholeSong),
                 dataRead("songs/a.qsong", ReplayDataRead::WholeBytes)};
  // The indexes follow the order of dataReads above, so a read put in the middle would shift them.
  // Bytes and WholeBytes carry bytes, Unreadable a problem, WholeSong a song name of 64 hex
  // digits, and Missing, at index 3, nothing.
  r.dataReads[0].bytes = {'Q', 'B', 'O', '\n'};
  r.dataReads[1].bytes = {'Q', 'S', 'N', 'G', 0, 1};
  r.dataReads[2].bytes.assign(232, 7);
  r.dataReads[4].problem = "is a directory";
  r.dataReads[5].song = std::string(62, 'c') + "0f";
  r.dataReads[6].bytes.assign(5000, 9);
  return r;
}

// The same file with its payload stored instead of packed, so that mutations
// reach the payload's own checks rather than zlib's.
std::vector<uint8_t> storedForm(const std::vector<uint8_t>& file) {
  // The header holds the unpacked size at byte 24 and the packed size at byte 28; memcpy reads
  // them without relying on alignment.
  uint32_t unpacked, packed;
  std::memcpy(&unpacked, file.data() + 24, 4);
  std::memcpy(&packed, file.data() + 28, 4);
  std::vector<uint8_t> payload;
  std::string error;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns one.
  EXPECT_TRUE(unpackReplayPayload(file[6], file.data() + kReplayHeaderBytes, packed, unpacked, payload, error));
  std::vector<uint8_t> stored = file;
  stored.resize(kReplayHeaderBytes + payload.size());
  std::copy(payload.begin(), payload.end(), stored.begin() + kReplayHeaderBytes);
  // Packing 0 means stored, so the packed size must now equal the unpacked one. The size at byte
  // 24 already fits and stays.
  stored[6] = 0;
  std::memcpy(stored.data() + 28, &unpacked, 4);
  return stored;
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
  const Replay empty;  // the virtual clock, no score table, no reads, no frames
  const Replay sample = sampleReplay();
  Replay ofASong = sampleReplay();  // written as version 2, with the song's name
  ofASong.header.song = "00ff" + std::string(56, '7') + "a5c3";
  // Version 3: the songs folder the game listed, with its song or the built-in one.
  const Replay ofTheFolder = folderReplay(std::string(62, 'c') + "0f"), builtInBesideTheFolder = folderReplay("");
  for (const Replay* original : std::initializer_list<const Replay*>{&empty, &sample, &ofASong, &ofTheFolder, &builtInBesideTheFolder}) {
    std::vector<uint8_t> file = encodeReplay(*original);
    for (const std::vector<uint8_t>& form : {file, storedForm(file)}) {
      Replay back;
      std::string error;
      ASSERT_TRUE(decodeReplay(form.data(), form.size(), back, error)) << error;
      EXPECT_EQ(back.header.clock, original->header.clock);
      EXPECT_EQ(back.header.coproc, original->header.coproc);
      EXPECT_EQ(back.header.timerStart, original->header.timerStart);
      EXPECT_EQ(back.header.roundScore, original->header.roundScore);
      EXPECT_EQ(back.header.statesUsed, original->header.statesUsed);
      EXPECT_EQ(back.header.song, original->header.song);
      // The lowest version that can hold the content is written. A listing makes it 3 even when
      // the song name is empty, as for the built-in song beside the folder; otherwise a song name
      // makes it 2, and neither makes it 1.
      EXPECT_EQ(form[4], !original->listed.empty() ? 3 : original->header.song.empty() ? 1 : 2);
      EXPECT_EQ(back.listed, original->listed);
      // ASSERT, since the loop below indexes both lists by the size of one.
      ASSERT_EQ(back.dataReads.size(), original->dataReads.size());
      for (size_t i = 0; i < back.dataReads.size(); ++i) {
        const ReplayDataRead &got = back.dataReads[i], &put = original->dataReads[i];
        EXPECT_EQ(got.name, put.name);
        EXPECT_EQ(got.kind, put.kind) << put.name;
        EXPECT_EQ(got.problem, put.problem) << put.name;
        EXPECT_EQ(got.bytes, put.bytes) << put.name;
        EXPECT_EQ(got.song, put.song) << put.name;
      }
      EXPECT_EQ(back.header.frames, original->frameCrcs.size());
      EXPECT_EQ(back.hasScoreTable, original->hasScoreTable);
      EXPECT_EQ(back.scoreTable, original->scoreTable);
      EXPECT_EQ(back.frameCrcs, original->frameCrcs);
      for (int k = 0; k < kConsoleReadKinds; ++k) {
        EXPECT_EQ(valuesOf(back.reads[k]), valuesOf(original->reads[k])) << "read kind " << k;
        EXPECT_EQ(back.reads[k].count, original->reads[k].count);
      }
    }
  }
  // An empty score table is not the same as none.
  Replay emptyTable;
  // scoreTable itself stays empty, so only the flag can carry the difference through the file.
  emptyTable.hasScoreTable = true;
  std::vector<uint8_t> file = encodeReplay(emptyTable);
  Replay back;
  std::string error;
  ASSERT_TRUE(decodeReplay(file.data(), file.size(), back, error)) << error;
  EXPECT_TRUE(back.hasScoreTable);
}

// The flag that states were loaded in the session sits in byte 9, which
// replays from before it have zero: they read as sessions that used none.
TEST(ReplayFile, TheStatesUsedFlagIsByteNineAndOldReplaysHaveItClear) {
  Replay used = sampleReplay();
  std::vector<uint8_t> file = encodeReplay(used);
  EXPECT_EQ(file[9], kReplayStatesUsed);
  // Byte 9 lies in the header, in front of the packed payload, so it can be changed without
  // packing anything again.
  file[9] = 0;  // as written before the flag
  Replay back;
  std::string error;
  ASSERT_TRUE(decodeReplay(file.data(), file.size(), back, error)) << error;
  EXPECT_FALSE(back.header.statesUsed);
  EXPECT_EQ(back.frameCrcs, used.frameCrcs);
}

TEST(ReplayFile, ATimerReadCostsAboutTwoBytesBeforePacking) {
  Replay r = sampleReplay();
  const ReplayStream& timer = r.reads[static_cast<int>(ConsoleRead::Timer)];
  // For 500 reads the limit is 1004 bytes, where whole 32-bit values would take 2000. The steps in
  // the sample run from 700 to 999, so each fits in two bytes as a difference from the read
  // before.
  EXPECT_LE(timer.bytes.size(), 2 * timer.count + 4);
}

TEST(ReplayFile, BrokenFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = encodeReplay(sampleReplay());
  // Cases that damage a given place in the payload start from this form, because in the packed
  // file the same offset would only hit zlib data.
  const std::vector<uint8_t> stored = storedForm(good);
  // What the game read names a file where a playback puts it back: never
  // outside the folder it names, nor deeper.
  auto naming = [](const std::string& name, bool listed) {
    // Replaces the last listed name or the last read's name and encodes the result. The encoder
    // has to write the name as given, since the refusal under test is the decoder's.
    Replay r = folderReplay("");
    (listed ? r.listed.back() : r.dataReads.back().name) = name;
    return encodeReplay(r);
  };
  // Overwrites in place on its own copy, leaving the shared good and stored files whole. The bytes
  // must fit inside the file, as std::copy does not lengthen it.
  auto with = [](std::vector<uint8_t> file, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
    return file;
  };
  auto cut = [](std::vector<uint8_t> file, size_t size) {
    file.resize(size);
    return file;
  };
  auto plus = [](std::vector<uint8_t> file, uint8_t extra) {
    file.push_back(extra);
    return file;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* reason;
  };
  // The header cases patch fixed offsets, low byte first: version at 4, packing at 6, clock at 7,
  // flags at 9, frame count at 16, unpacked size at 24. There {0, 0, 0, 0x1F} claims 496 MiB and
  // is refused as absurd, while {0x10, 0, 0, 0} claims a believable 16 bytes and is found out as
  // corrupt.
  const Case cases[] = {
      {"empty", {}, "not a replay file"},
      {"another file", {'P', 'K', 3, 4, 0, 0}, "not a replay file"},
      {"wrong magic", with(good, 0, {'Q', 'B', 'R', 'X'}), "not a replay file"},
      {"half a header", cut(good, 20), "truncated header"},
      {"truncated payload", cut(good, good.size() - 10), "truncated"},
      {"trailing bytes", plus(good, 0), "trailing bytes"},
      {"future version", with(good, 4, {4, 0}), "newer quibbo"},
      {"version 3 without its folder", with(good, 4, {3, 0}), "bad song name"},
      {"a listed name outside the folder", naming("songs/../../x", true), "bad folder listing"},
      {"a listed name of no folder", naming("x.qsong", true), "bad folder listing"},
      {"a read of the parent folder", naming("../q1scores.dat", false), "bad data file read"},
      {"a read two folders down", naming("songs/a/b", false), "bad data file read"},
      {"a read of an absolute path", naming("/etc/passwd", false), "bad data file read"},
      {"version 2 without its song's name", with(good, 4, {2, 0}), "bad song name"},
      {"version 0", with(good, 4, {0, 0}), "bad header"},
      {"unknown clock", with(good, 7, {7}), "bad header"},
      {"unknown flag", with(good, 9, {0x80}), "bad header"},
      {"unknown packing", with(good, 6, {9}), "unknown packing"},
      {"corrupt zlib", with(good, kReplayHeaderBytes + 3, {0xDE, 0xAD, 0xBE, 0xEF}), "corrupt"},
      {"payload size lies", with(good, 24, {0x10, 0, 0, 0}), "corrupt"},
      {"absurd payload", with(good, 24, {0xFF, 0xFF, 0xFF, 0x7F}), "absurd"},
      {"absurd unpacking", with(good, 24, {0, 0, 0, 0x1F}), "absurd"},
      {"absurd frames", with(good, 16, {0xFF, 0xFF, 0xFF, 0xFF}), "absurd"},
      {"frames do not match", with(good, 16, {41, 0, 0, 0}), "frame checks"},
      {"score table too long", with(stored, kReplayHeaderBytes, {0xFF, 0xFF, 0x7F}), "score table"},
      {"stream longer than the payload", with(stored, kReplayHeaderBytes + 8, {0xFF, 0x7F}), "read stream"},
  };
  for (const Case& c : cases) {
    Replay replay;
    std::string error;
    EXPECT_FALSE(decodeReplay(c.file.data(), c.file.size(), replay, error)) << c.what;
    // Looks for a fragment, so the wording round it may change, but a refusal for another reason
    // still fails the case.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
  }
}

// Fuzz-style: thousands of mutated files, packed and stored, each either
// read or refused with a reason; the sanitizer build catches anything worse.
TEST(ReplayFile, MutatedFilesNeverCrash) {
  const std::vector<uint8_t> packed = encodeReplay(sampleReplay());
  const std::vector<uint8_t> stored = storedForm(packed);
  const std::vector<uint8_t> folder = storedForm(encodeReplay(folderReplay("")));
  // A fixed seed gives the same files on each run, so a failure can be repeated. The numbers are
  // taken with % because the standard distributions may differ between libraries.
  std::mt19937 random(20261214);
  int refused = 0;
  for (int i = 0; i < 4000; ++i) {
    // Takes the three forms in turn: the packed one tries the unpacking, the stored one the
    // payload's own checks, and the folder one the listing and the data reads too.
    std::vector<uint8_t> file = i % 3 == 0 ? packed : i % 3 == 1 ? stored : folder;
    int mutations = 1 + static_cast<int>(random() % 4);
    // A cut at 0, or erasing the last byte left, empties the file; without the check the next %
    // file.size() would divide by zero.
    for (int m = 0; m < mutations && !file.empty(); ++m) {
      size_t at = random() % file.size();
      // Flips a bit, overwrites a byte, cuts the file, inserts a byte or erases one. The last two
      // shift everything behind them, so later fields are read from the wrong place.
      switch (random() % 5) {
        case 0: file[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 1: file[at] = static_cast<uint8_t>(random()); break;
        case 2: file.resize(at); break;
        case 3: file.insert(file.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
        default: file.erase(file.begin() + static_cast<long>(at)); break;
      }
    }
    Replay replay;
    std::string error;
    // Acceptance is no failure in itself: overwriting a byte with the value it already had leaves
    // a good file. What was accepted must still keep the format's rules.
    if (decodeReplay(file.data(), file.size(), replay, error)) {
      // Whatever was accepted can be walked to its end.
      for (const ReplayStream& stream : replay.reads) EXPECT_EQ(valuesOf(stream).size(), stream.count);
      for (const ReplayDataRead& read : replay.dataReads) EXPECT_TRUE(replayDataNameFits(read.name)) << read.name;
    } else {
      EXPECT_FALSE(error.empty());
      ++refused;
    }
  }
  // Guards the test itself: if the mutations stopped doing damage, or the decoder took nearly
  // anything, the loop above could still pass. At most 999 of the 4000 files may be accepted.
  EXPECT_GT(refused, 3000);
}

}  // namespace
