#include "frontends/web/screen.h"

#include "console/session/frame_output.h"
#include "frontends/web/page_library.h"

namespace {

// The canvas takes 8-bit RGBA; the top bits of each RGB565 channel are
// repeated below so that white stays 255, as in the PC's pictures.
uint8_t rgba[kShownWidth * kShownHeight * 4];

}  // namespace

void screenPresent(const uint16_t* frame) {
  if (!frame) return;
  uint8_t* out = rgba;
  for (int i = 0; i < kShownWidth * kShownHeight; ++i, out += 4) {
    uint32_t p = frame[i];
    uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
    out[3] = 255;
  }
  page_present(rgba);
}
