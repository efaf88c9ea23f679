#include <cstdio>
#include <vector>

#include "coproc/decoder_services.h"
#include "tests/coproc/window_fixture.h"

namespace {

class MemoryStreamTest : public WindowTest {
 protected:
  static constexpr uint32_t kBase = kWindowMusic;
  static constexpr uint32_t kLength = 100;
  MemoryStreamTest() {
    for (uint32_t i = 0; i < kLength + 16; ++i) at(kBase)[i] = static_cast<uint8_t>(i);
    // Not an Ogg stream: the open fails, but the stream state is set.
    streamOpen(kBase, kLength, kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
  }
  ~MemoryStreamTest() override { streamClose(); }
  void seekTo(long long offset) { memSeek(nullptr, offset, SEEK_SET); }
};

TEST_F(MemoryStreamTest, ReadsStopAtTheEndOfTheStream) {
  struct Case {
    long long from;
    size_t size, count;
    size_t expected;
  };
  const Case cases[] = {
      {0, 1, 10, 10},     // items of one byte
      {0, 4, 5, 20},      // the result counts bytes, not items
      {90, 1, 10, 10},    // exactly up to the end
      {95, 1, 10, 5},     // crossing the end: only what remains
      {96, 8, 2, 4},
      {100, 1, 10, 0},    // at the end
      {0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    seekTo(c.from);
    std::vector<uint8_t> into(c.size * c.count + 1, 0xEE);
    EXPECT_EQ(memRead(into.data(), c.size, c.count, nullptr), c.expected) << "from " << c.from;
    for (size_t i = 0; i < c.expected; ++i) ASSERT_EQ(into[i], c.from + i);
    EXPECT_EQ(into[c.expected], 0xEE) << "nothing past what was read";
    EXPECT_EQ(memTell(nullptr), c.from + static_cast<long>(c.expected));
  }
}

TEST_F(MemoryStreamTest, SeeksStayInsideTheStream) {
  struct Case {
    long long start, offset;
    int origin;
    long expected;
  };
  const Case cases[] = {
      {10, 40, SEEK_SET, 40},  {10, 15, SEEK_CUR, 25},  {10, -4, SEEK_CUR, 6},
      {90, 50, SEEK_CUR, 100},  // relative past the end stops at the end
      {10, -7, SEEK_END, 100},  // from the end: the offset is ignored
      {10, 1000, SEEK_SET, 100}, {10, -20, SEEK_CUR, 0},
  };
  for (const Case& c : cases) {
    seekTo(c.start);
    EXPECT_EQ(memSeek(nullptr, c.offset, c.origin), c.expected);
    EXPECT_EQ(memTell(nullptr), c.expected);
  }
  EXPECT_EQ(memClose(nullptr), 0);
}

TEST_F(MemoryStreamTest, AStreamNeverReachesPastTheWindow) {
  streamOpen(kWindowSize - 10, 1000, kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
  EXPECT_EQ(memoryStream().streamLength, 10u);
  streamOpen(kWindowSize + 10, 1000, kWindowMusicDecodeBuffer, kWindowMusicDecodeBufferBytes);
  EXPECT_EQ(memoryStream().streamLength, 0u);
  uint8_t byte;
  EXPECT_EQ(memRead(&byte, 1, 1, nullptr), 0u);
}

}  // namespace
