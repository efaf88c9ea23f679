// Draws the desktop icon: the first letter of the title lettering at its
// thickest pulse, in the colours the title shows, at any size. The letter is
// a distance field (sprites/glyph_sprites.cpp), so it is drawn afresh at each
// size rather than scaled: every icon pixel averages 4 x 4 samples of the
// field, and the plane's transparent key becomes transparent.
//
// usage: make_icon SIZE OUTPUT.png
//        make_icon SIZE... OUTPUT.ico   (Windows: one PNG image for each size)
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

void appendLittle16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}

void appendLittle32(std::string& out, uint32_t v) {
  appendLittle16(out, v & 0xffff);
  appendLittle16(out, v >> 16);
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
  appendBig32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  appendBig32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG, rows unfiltered; empty if zlib fails.
std::string pngBytes(int side, const std::vector<uint8_t>& rgba) {
  std::string raw;
  for (int y = 0; y < side; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * side * 4]), static_cast<size_t>(side) * 4);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return "";
  packed.resize(packedSize);

  std::string header;
  appendBig32(header, static_cast<uint32_t>(side));
  appendBig32(header, static_cast<uint32_t>(side));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");
  return png;
}

// A Windows icon file holding PNG images (read by Windows Vista and later):
// a 6-byte header, a 16-byte entry per image, then the images.
std::string icoBytes(const std::vector<int>& sides, const std::vector<std::string>& pngs) {
  constexpr uint32_t kHeaderBytes = 6, kEntryBytes = 16;
  std::string ico;
  appendLittle16(ico, 0);  // reserved
  appendLittle16(ico, 1);  // an icon, not a cursor
  appendLittle16(ico, static_cast<uint32_t>(pngs.size()));
  uint32_t offset = kHeaderBytes + kEntryBytes * static_cast<uint32_t>(pngs.size());
  for (size_t i = 0; i < pngs.size(); ++i) {
    const auto sideByte = static_cast<char>(sides[i] >= 256 ? 0 : sides[i]);  // 0 stands for 256
    ico += sideByte;
    ico += sideByte;
    ico += '\0';              // no palette
    ico += '\0';              // reserved
    appendLittle16(ico, 1);   // colour planes
    appendLittle16(ico, 32);  // bits a pixel
    appendLittle32(ico, static_cast<uint32_t>(pngs[i].size()));
    appendLittle32(ico, offset);
    offset += static_cast<uint32_t>(pngs[i].size());
  }
  for (const std::string& png : pngs) ico += png;
  return ico;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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

std::string drawnPng(int side) {
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) drawPixel(side, x, y, &rgba[(static_cast<size_t>(y) * side + x) * 4]);
  return pngBytes(side, rgba);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string output = argc >= 3 ? argv[argc - 1] : "";
  const bool ico = endsWith(output, ".ico");
  std::vector<int> sides;
  for (int i = 1; i < argc - 1; ++i) sides.push_back(std::atoi(argv[i]));
  bool usable = ico ? !sides.empty() : sides.size() == 1;
  for (int side : sides) usable = usable && side >= 16 && side <= (ico ? 256 : 1024);
  if (!usable) {
    std::fputs("usage: make_icon SIZE(16..1024) OUTPUT.png\n"
               "       make_icon SIZE(16..256)... OUTPUT.ico\n", stderr);
    return 2;
  }
  // The game's start-up, as far as the letters need it.
  seedRandomFromTimer(kTitleTimerCount);
  buildSqrtTable();
  initSpriteRamps();

  std::vector<std::string> pngs;
  for (int side : sides) pngs.push_back(drawnPng(side));
  bool drawn = true;
  for (const std::string& png : pngs) drawn = drawn && !png.empty();
  if (!drawn || !writeFile(output, ico ? icoBytes(sides, pngs) : pngs[0])) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
