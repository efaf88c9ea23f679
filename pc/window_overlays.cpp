/*
 * Keeps the state of the help panel, volume bar and notice drawn over the picture. The setters
 * store what to show, with an end time in SDL ticks for the bar and the notice, and overlaysDraw
 * reads it under the same mutex. Nothing here asks for a redraw: a change is seen at the next
 * overlaysDraw.
 */
#include "pc/window_overlays.h"

#include <mutex>

#include "pc/overlay.h"

namespace {

constexpr uint32_t kVolumeShownMs = 1000;
constexpr uint32_t kNoticeShownMs = 4000;

std::mutex lock;
std::vector<std::string> helpLines;
bool helpShown = false;
int volumeLevel = 0, volumeMaximum = 1;
uint32_t volumeUntil = 0;
std::string notice;
uint32_t noticeUntil = 0;

// The signed difference survives the wrap of the 32-bit tick count: until 5 and now 0xFFFFFFFB
// leave 10 ms. An until of 0 means nothing to show.
bool due(uint32_t until, uint32_t now) { return until != 0 && static_cast<int32_t>(until - now) > 0; }

}  // namespace

void overlaysSetHelp(std::vector<std::string> lines, bool shown) {
  std::lock_guard<std::mutex> guard(lock);
  helpLines = std::move(lines);
  helpShown = shown;
}

void overlaysToggleHelp() {
  std::lock_guard<std::mutex> guard(lock);
  helpShown = !helpShown;
}

void overlaysHideHelp() {
  std::lock_guard<std::mutex> guard(lock);
  helpShown = false;
}

bool overlaysHelpShown() {
  std::lock_guard<std::mutex> guard(lock);
  return helpShown;
}

void overlaysVolume(int level, int maximum) {
  std::lock_guard<std::mutex> guard(lock);
  volumeLevel = level;
  volumeMaximum = maximum;
  volumeUntil = SDL_GetTicks() + kVolumeShownMs;
}

void overlaysNotice(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock);
  notice = text;
  noticeUntil = SDL_GetTicks() + kNoticeShownMs;
}

void overlaysDraw(SDL_Renderer* renderer, const SDL_Rect& picture) {
  std::lock_guard<std::mutex> guard(lock);
  const uint32_t now = SDL_GetTicks();
  if (helpShown) {
    overlayDim(renderer, picture);
    overlayPanel(renderer, picture, helpLines);
  }
  // Drawn after the help, so its dimming does not cover them.
  if (due(volumeUntil, now)) overlayBar(renderer, picture, "Volume", volumeLevel, volumeMaximum);
  if (due(noticeUntil, now)) overlayNotice(renderer, picture, notice);
}
