// Draws the desktop icon: the first letter of the title lettering at its
// thickest pulse, in the colours the title shows, at any size. The letter is
// a distance field (sprites/glyph_sprites.cpp), so it is drawn afresh at each
// size rather than scaled: every icon pixel averages 4 x 4 samples of the
// field, and the plane's transparent key becomes transparent.
//
// usage: make_icon SIZE OUTPUT.png
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagery/ramp_presets.h"
#include "imagery/random.h"
#include "sprites/distance.h"
#include "sprites/sprites.h"

namespace {

constexpr int kTitleLetter = 1;
constexpr int kThickestFrame = kGlyphFrames - 1;
constexpr int kSamples = 4;  // per side of an icon pixel
// The raw timer count the game seeds its colours from when started headless
// in the virtual clock (the title of every replay).
constexpr uint32_t kTitleTimerCount = 0;

void appendBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xff);
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
  appendBig32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  appendBig32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG, rows unfiltered.
bool writePng(const std::string& path, int side, const std::vector<uint8_t>& rgba) {
  std::string raw;
  for (int y = 0; y < side; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * side * 4]), static_cast<size_t>(side) * 4);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packedSize);

  std::string header;
  appendBig32(header, static_cast<uint32_t>(side));
  appendBig32(header, static_cast<uint32_t>(side));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");

  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  return std::fclose(out) == 0 && written;
}

// Icon pixel (x, y) of a side-long icon: the average of its samples, alpha
// the share of samples on the letter (its black edge included).
void drawPixel(int side, int x, int y, uint8_t* rgba) {
  uint32_t red = 0, green = 0, blue = 0, covered = 0;
  for (int j = 0; j < kSamples; ++j) {
    for (int i = 0; i < kSamples; ++i) {
      // Sample centres in fp8 plane pixels; plane pixel (c, r) is the field
      // at (c, r), so the plane's pixel grid sits half a pixel in.
      const int64_t sx = (2 * (static_cast<int64_t>(x) * kSamples + i) + 1) * kGlyphPlaneSide * 128;
      const int64_t sy = (2 * (static_cast<int64_t>(y) * kSamples + j) + 1) * kGlyphPlaneSide * 128;
      const int32_t px = static_cast<int32_t>(sx / (side * kSamples)) - 128;
      const int32_t py = static_cast<int32_t>(sy / (side * kSamples)) - 128;
      const uint16_t c = glyphColourAt(kTitleLetter, kThickestFrame, px, py);
      if (c == kGlyphKey) continue;
      red += (c >> 11 & 0x1f) * 255 / 31;
      green += (c >> 5 & 0x3f) * 255 / 63;
      blue += (c & 0x1f) * 255 / 31;
      ++covered;
    }
  }
  constexpr uint32_t kAll = kSamples * kSamples;
  rgba[0] = static_cast<uint8_t>(covered ? red / covered : 0);
  rgba[1] = static_cast<uint8_t>(covered ? green / covered : 0);
  rgba[2] = static_cast<uint8_t>(covered ? blue / covered : 0);
  rgba[3] = static_cast<uint8_t>((covered * 255 + kAll / 2) / kAll);
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc == 3 ? std::atoi(argv[1]) : 0;
  if (side < 16 || side > 1024) {
    std::fputs("usage: make_icon SIZE(16..1024) OUTPUT.png\n", stderr);
    return 2;
  }
  // The game's start-up, as far as the letters need it.
  seedRandomFromTimer(kTitleTimerCount);
  buildSqrtTable();
  initSpriteRamps();

  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) drawPixel(side, x, y, &rgba[(static_cast<size_t>(y) * side + x) * 4]);
  if (!writePng(argv[2], side, rgba)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
