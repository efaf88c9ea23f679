// The console program's reads of its data directory, told to the data-read
// watcher as the PC build's game tells it: each of the game's reading
// patterns, as the engine's system calls see them, gives the watcher's line.
#include "console/cpu/device_data_reads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/data_read_watch.h"

namespace {

// The watcher's callbacks append one line here for each thing they are told, so order and repeats
// count when a case compares it with its expected lines. It is shared by the whole file and must
// be cleared before each case.
std::vector<std::string> told;

// A std::string must not be built from a null pointer, so a null problem is shown as "-", as for
// the missing score table.
std::string said(const char* problem) { return problem ? problem : "-"; }

const DataReadWatcher kWatcher = {
    [](const char* folder, const char* name) { told.push_back(std::string("listed ") + folder + " " + name); },
    [](const char* name, const char* bytes, long got, const char* problem) {
      // A count below zero means there are no bytes to copy, so the problem takes their place;
      // zero or more copies exactly that many bytes, with no terminator needed.
      told.push_back(std::string("read ") + name + " " + std::to_string(got) + " " +
                     (got >= 0 ? std::string(bytes, static_cast<size_t>(got)) : said(problem)));
    },
    [](const char* name, const uint8_t* bytes, uint32_t size, const char* problem) {
      // Here null bytes, not the size, mark a failed read, and the size is then left out of the
      // line.
      told.push_back(std::string("whole ") + name + " " +
                     (bytes ? std::to_string(size) + " " + std::string(reinterpret_cast<const char*>(bytes), size)
                            : said(problem)));
    },
};

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// What readDataFile makes: a look-up, an open, a check, reads to the end.
void smallRead(const char* name, const char* bytes) {
  deviceDataLookedUp(name, 0, S_IFREG | 0644);
  deviceDataOpened(3, name, true);
  deviceDataStatted(3, S_IFREG | 0644);
  deviceDataRead(3, text(bytes), static_cast<uint32_t>(std::strlen(bytes)));
  // A read of zero bytes is how the system reports the end of a file.
  deviceDataRead(3, text(""), 0);
  deviceDataClosed(3);
}

// What readWholeDataFile makes: an open, a check, the end found, reads.
void wholeRead(const char* name, uint32_t mode, int64_t end, const char* bytes) {
  deviceDataOpened(4, name, true);
  deviceDataStatted(4, mode);
  // A negative end leaves out both seeks, as for the folder, and null bytes leave out the read.
  // The end may differ from the length of the bytes: 9 with "hello" plays a file that yields only
  // 5 of its 9 bytes.
  if (end >= 0) {
    deviceDataSeeked(4, SEEK_END, end);
    deviceDataSeeked(4, SEEK_SET, 0);
  }
  if (bytes) deviceDataRead(4, text(bytes), static_cast<uint32_t>(std::strlen(bytes)));
  deviceDataClosed(4);
}

// A getdents64 answer: struct linux_dirent64 records of these names.
std::vector<uint8_t> entries(const std::vector<std::string>& names) {
  std::vector<uint8_t> out;
  for (const std::string& name : names) {
    // The name starts 19 bytes into a record, after two 8-byte fields, the 2-byte length and the
    // type byte. Adding the closing zero and rounding up to 8 gives 24 for "." (21 used) and 32
    // for "b.qsong" (27 used).
    const uint16_t length = static_cast<uint16_t>((19 + name.size() + 1 + 7) / 8 * 8);
    // The zero fill also ends the name, which is copied below without its terminator.
    std::vector<uint8_t> record(length, 0);
    std::memcpy(&record[16], &length, 2);
    std::memcpy(&record[19], name.c_str(), name.size());
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

TEST(DeviceDataReads, EachOfTheGamesReadsIsToldAsThePcBuildsGameTellsIt) {
  struct Case {
    const char* what;
    // Kept as a function so that the calls run inside the loop, once the watcher is set and the
    // old lines are cleared.
    std::function<void()> calls;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a score table read", [] { smallRead("q1scores.dat", "AAA 1"); }, {"read q1scores.dat 5 AAA 1"}},
      {"a song's heading read", [] { smallRead("songs/a.qsong", "QSNG"); }, {"read songs/a.qsong 4 QSNG"}},
      {"missing", [] { deviceDataLookedUp("scores-1.dat", ENOENT, 0); }, {"read scores-1.dat -1 -"}},
      {"a link in its place", [] { deviceDataLookedUp("songs/l.qsong", 0, S_IFLNK | 0777); },
       {"read songs/l.qsong -1 is a symbolic link"}},
      {"a song read whole", [] { wholeRead("songs/a.qsong", S_IFREG, 5, "hello"); }, {"whole songs/a.qsong 5 hello"}},
      {"a song too large: nothing read", [] { wholeRead("songs/a.qsong", S_IFREG, 9000000, nullptr); },
       {"whole songs/a.qsong too large"}},
      {"a song shorter than its end said", [] { wholeRead("songs/a.qsong", S_IFREG, 9, "hello"); },
       {"whole songs/a.qsong cannot be read whole"}},
      {"a folder by a song's name", [] { wholeRead("songs/d.qsong", S_IFDIR, -1, nullptr); },
       {"whole songs/d.qsong is a directory"}},
      {"a song gone before it was read", [] { deviceDataOpenFailed("songs/g.qsong", ENOENT); },
       {"whole songs/g.qsong is gone"}},
      {"a save's temporaries are no reads",
       [] {
         // The same failed look-up gives a line for scores-1.dat; with this name it must give
         // none.
         deviceDataLookedUp("q1scores.dat.new", ENOENT, 0);
         deviceDataLookedUp("q1scores.dat.new-0", 0, S_IFREG);
         deviceDataOpened(3, "q1scores.dat.new-0", true);
         deviceDataRead(3, text("x"), 1);
         deviceDataClosed(3);
       },
       {}},
      {"a file written is no read",
       [] {
         // The last argument is false here, where the opens that are told pass true.
         deviceDataOpened(3, "q1scores.dat", false);
         deviceDataClosed(3);
       },
       {}},
      {"the songs folder listed, without . and ..",
       [] {
         const std::vector<uint8_t> listing = entries({".", "b.qsong", "..", "notes.txt"});
         deviceDataOpened(5, "songs", true);
         deviceDataListed(5, listing.data(), static_cast<uint32_t>(listing.size()));
         deviceDataClosed(5);
       },
       {"listed songs b.qsong", "listed songs notes.txt"}},
  };
  watchDataReads(&kWatcher);
  for (const Case& c : cases) {
    told.clear();
    c.calls();
    EXPECT_EQ(told, c.expected) << c.what;
  }
  // Nobody watching: nothing is kept, even of a file opened before the watch.
  watchDataReads(nullptr);
  told.clear();
  // Descriptor 3 is opened with no watcher set, so the read and close that follow must stay silent
  // although one is set by then.
  deviceDataOpened(3, "songs/a.qsong", true);
  watchDataReads(&kWatcher);
  deviceDataRead(3, text("hello"), 5);
  deviceDataClosed(3);
  EXPECT_TRUE(told.empty());
  watchDataReads(nullptr);
}

}  // namespace
