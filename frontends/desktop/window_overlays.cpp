#include "frontends/desktop/window_overlays.h"

#include <algorithm>
#include <mutex>

#include "frontends/desktop/overlay.h"
#include "frontends/desktop/sdl_library.h"

namespace {

constexpr uint32_t kVolumeShownMs = 1000;
constexpr uint32_t kNoticeShownMs = 4000;
constexpr int kSmallestLine = 9;

std::mutex lock;
int volumeLevel = 0, volumeMaximum = 1;
uint32_t volumeUntil = 0;  // SDL_GetTicks; 0: not shown
std::string notice;
uint32_t noticeUntil = 0;
// What was drawn last: bit 0 the bar, bit 1 the notice; bumped per posting.
unsigned drawnState = 0, postedCount = 0, drawnCount = 0;

bool due(uint32_t until, uint32_t now) { return until != 0 && static_cast<int32_t>(until - now) > 0; }

unsigned visibleState(uint32_t now) {
  return (due(volumeUntil, now) ? 1u : 0u) | (due(noticeUntil, now) ? 2u : 0u);
}

}  // namespace

void overlaysVolume(int level, int maximum) {
  std::lock_guard<std::mutex> guard(lock);
  if (level != volumeLevel || maximum != volumeMaximum) ++postedCount;
  volumeLevel = level;
  volumeMaximum = maximum;
  volumeUntil = sdl().GetTicks() + kVolumeShownMs;
}

void overlaysNotice(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock);
  notice = text;
  noticeUntil = sdl().GetTicks() + kNoticeShownMs;
  ++postedCount;
}

bool overlaysChanged() {
  std::lock_guard<std::mutex> guard(lock);
  return visibleState(sdl().GetTicks()) != drawnState || postedCount != drawnCount;
}

void overlaysDraw(SDL_Renderer* renderer, const SDL_Rect& picture) {
  std::lock_guard<std::mutex> guard(lock);
  const uint32_t now = sdl().GetTicks();
  drawnState = visibleState(now);
  drawnCount = postedCount;
  if (drawnState & 2) overlayNotice(renderer, picture, notice);
  if (drawnState & 1) {
    // Both sit at the picture's foot: with a notice up, the bar goes above it
    // (a line of the overlay's text is a twentieth of the picture's height).
    SDL_Rect at = picture;
    if (drawnState & 2) at.y -= 2 * std::max(kSmallestLine, picture.h / 20);
    overlayBar(renderer, at, "Volume", volumeLevel, volumeMaximum);
  }
}
