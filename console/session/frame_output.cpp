#include "console/session/frame_output.h"

#include <cstdio>
#include <vector>
#include <zlib.h>

#include "console/session/output_file.h"

namespace {

void putBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  putBigEndian32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// RGB565 to 8 bits per channel, repeating the top bits so white stays 255.
void expand(uint16_t p, uint8_t* rgb) {
  uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
  rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
  rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

}  // namespace

bool writeFramePng(const std::string& path, const uint16_t* frame) {
  std::vector<uint8_t> raw;
  raw.reserve(kShownHeight * (1 + kShownWidth * 3));
  for (int y = 0; y < kShownHeight; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < kShownWidth; ++x) {
      uint8_t rgb[3];
      expand(frame[y * kShownWidth + x], rgb);
      raw.insert(raw.end(), rgb, rgb + 3);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return false;
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian32(header, kShownWidth);
  putBigEndian32(header, kShownHeight);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});

  OutputFile out;
  std::string error;
  if (!openOutputFile(out, path, error)) return false;
  writeOutputFile(out, png.data(), png.size());
  return commitOutputFile(out, error);
}
