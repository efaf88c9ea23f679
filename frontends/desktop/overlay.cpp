#include "frontends/desktop/overlay.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>

#include "frontends/desktop/sdl_library.h"
#include "frontends/desktop/sdl_ttf_library.h"

namespace {

#ifdef _WIN32
// Windows: the font ships beside quibbo.exe. SDL opens UTF-8 paths.
std::string fontFile() {
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return "DejaVuSans-Bold.ttf";
  std::wstring folder(program, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  folder += L"DejaVuSans-Bold.ttf";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string path(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, path.data(), bytes, nullptr, nullptr);
  path.resize(path.size() - 1);
  return path;
}
const std::string kFontPathText = fontFile();
const char* const kFontPath = kFontPathText.c_str();
#else
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
#endif

// Text heights as fractions of the picture's height.
constexpr int kTitleDivisor = 10;
constexpr int kLineDivisor = 20;
constexpr int kMinimumPixels = 9;
// A few sizes (one per picture size and kind of line) and a few dozen lines
// are plenty; the least recently used goes first.
constexpr size_t kMaxFonts = 6;
constexpr size_t kMaxTexts = 48;

constexpr SDL_Color kTitleColour = {255, 255, 255, 255};
constexpr SDL_Color kLineColour = {210, 210, 220, 255};
constexpr Uint8 kDimAlpha = 150;
constexpr SDL_Color kPanelColour = {12, 12, 20, 215};
constexpr SDL_Color kEdgeColour = {110, 110, 140, 255};
constexpr SDL_Color kBarColour = {235, 200, 70, 255};

struct Font {
  int pixels;
  TTF_Font* font;
  uint64_t lastUse;
};

struct Text {
  std::string text;
  int pixels;
  bool title;
  SDL_Texture* texture;
  int width, height;
  uint64_t lastUse;
};

const SdlTtfLibrary* ttf = nullptr;  // loaded by the first overlayInit
bool textOn = false;
bool ttfStarted = false;
std::vector<Font> fonts;
std::vector<Text> texts;
uint64_t useCount = 0;

TTF_Font* fontOfSize(int pixels) {
  for (auto& f : fonts) {
    if (f.pixels == pixels) {
      f.lastUse = ++useCount;
      return f.font;
    }
  }
  TTF_Font* font = ttf->OpenFont(kFontPath, pixels);
  if (!font) return nullptr;
  if (fonts.size() == kMaxFonts) {
    auto oldest = std::min_element(fonts.begin(), fonts.end(),
                                   [](const Font& a, const Font& b) { return a.lastUse < b.lastUse; });
    ttf->CloseFont(oldest->font);
    fonts.erase(oldest);
  }
  fonts.push_back({pixels, font, ++useCount});
  return font;
}

// The line rendered at this height, from the cache when it was drawn before.
const Text* textTexture(SDL_Renderer* r, const std::string& text, int pixels, bool title) {
  if (!textOn || text.empty()) return nullptr;
  for (auto& t : texts) {
    if (t.pixels == pixels && t.title == title && t.text == text) {
      t.lastUse = ++useCount;
      return &t;
    }
  }
  TTF_Font* font = fontOfSize(pixels);
  if (!font) return nullptr;
  SDL_Surface* surface = ttf->RenderUTF8_Blended(font, text.c_str(), title ? kTitleColour : kLineColour);
  if (!surface) return nullptr;
  SDL_Texture* texture = sdl().CreateTextureFromSurface(r, surface);
  if (texture) sdl().SetTextureScaleMode(texture, SDL_ScaleModeLinear);  // a panel too big is drawn smaller
  Text made = {text, pixels, title, texture, surface->w, surface->h, ++useCount};
  sdl().FreeSurface(surface);
  if (!texture) return nullptr;
  // Entries stay where they are (the vector never grows past its reserve),
  // so the lines of one panel stay valid while the next are looked up.
  if (texts.size() < kMaxTexts) {
    texts.push_back(made);
    return &texts.back();
  }
  auto oldest = std::min_element(texts.begin(), texts.end(),
                                 [](const Text& a, const Text& b) { return a.lastUse < b.lastUse; });
  sdl().DestroyTexture(oldest->texture);
  *oldest = made;
  return &*oldest;
}

int pixelsFor(const SDL_Rect& picture, int divisor) { return std::max(kMinimumPixels, picture.h / divisor); }

void fill(SDL_Renderer* r, const SDL_Rect& box, SDL_Color colour) {
  sdl().SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  sdl().SetRenderDrawColor(r, colour.r, colour.g, colour.b, colour.a);
  sdl().RenderFillRect(r, &box);
}

void box(SDL_Renderer* r, const SDL_Rect& area) {
  fill(r, area, kPanelColour);
  sdl().SetRenderDrawColor(r, kEdgeColour.r, kEdgeColour.g, kEdgeColour.b, kEdgeColour.a);
  sdl().RenderDrawRect(r, &area);
}

void drawText(SDL_Renderer* r, const Text* t, int x, int y, int shrinkQ8 = 256) {
  if (!t) return;
  SDL_Rect at = {x, y, t->width * shrinkQ8 / 256, t->height * shrinkQ8 / 256};
  sdl().RenderCopy(r, t->texture, nullptr, &at);
}

}  // namespace

bool overlayInit(SDL_Renderer*, std::string& error) {
  overlayShutdown();
  if (!ttf && !(ttf = sdlTtfLibrary(error))) return false;
  if (ttf->Init() != 0) {
    error = std::string("cannot start SDL_ttf: ") + sdl().GetError();
    return false;
  }
  ttfStarted = true;
  texts.reserve(kMaxTexts);
  TTF_Font* probe = ttf->OpenFont(kFontPath, kMinimumPixels);
  if (!probe) {
    error = std::string("cannot load ") + kFontPath + ": " + sdl().GetError();
    return false;
  }
  ttf->CloseFont(probe);
  textOn = true;
  return true;
}

void overlayShutdown() {
  for (auto& t : texts) sdl().DestroyTexture(t.texture);
  texts.clear();
  for (auto& f : fonts) ttf->CloseFont(f.font);
  fonts.clear();
  if (ttfStarted) ttf->Quit();
  ttfStarted = false;
  textOn = false;
}

void overlayDim(SDL_Renderer* r, const SDL_Rect& picture) { fill(r, picture, {0, 0, 0, kDimAlpha}); }

void overlayPanel(SDL_Renderer* r, const SDL_Rect& picture, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  int titlePixels = pixelsFor(picture, kTitleDivisor);
  int linePixels = pixelsFor(picture, kLineDivisor);
  int gap = linePixels / 2;
  const Text* rendered[16] = {};
  size_t count = std::min(lines.size(), sizeof rendered / sizeof rendered[0]);
  int width = 0, height = 0;
  for (size_t i = 0; i < count; ++i) {
    rendered[i] = textTexture(r, lines[i], i == 0 ? titlePixels : linePixels, i == 0);
    if (!rendered[i]) continue;
    width = std::max(width, rendered[i]->width);
    height += rendered[i]->height + (height ? gap / 2 : 0);
  }
  if (height == 0) return;  // no text: the dim says enough
  // Lines too long or too many for the picture are all drawn smaller alike.
  int shrinkQ8 = 256;
  if (width + 4 * gap > picture.w) shrinkQ8 = std::min(shrinkQ8, std::max(1, picture.w - 4 * gap) * 256 / width);
  if (height + 2 * gap > picture.h) shrinkQ8 = std::min(shrinkQ8, std::max(1, picture.h - 2 * gap) * 256 / height);
  SDL_Rect area = {0, 0, width * shrinkQ8 / 256 + 4 * gap, height * shrinkQ8 / 256 + 2 * gap};
  area.w = std::min(area.w, picture.w);
  area.h = std::min(area.h, picture.h);
  area.x = picture.x + (picture.w - area.w) / 2;
  area.y = picture.y + (picture.h - area.h) / 2;
  box(r, area);
  int y = area.y + gap;
  for (size_t i = 0; i < count; ++i) {
    if (!rendered[i]) continue;
    drawText(r, rendered[i], picture.x + (picture.w - rendered[i]->width * shrinkQ8 / 256) / 2, y, shrinkQ8);
    y += (rendered[i]->height + gap / 2) * shrinkQ8 / 256;
  }
}

void overlayNotice(SDL_Renderer* r, const SDL_Rect& picture, const std::string& text) {
  int pixels = pixelsFor(picture, kLineDivisor);
  const Text* t = textTexture(r, text, pixels, false);
  if (!t) return;
  int pad = pixels / 3;
  // A line longer than the picture is drawn smaller.
  int shrinkQ8 = t->width + 4 * pad > picture.w ? std::max(1, picture.w - 4 * pad) * 256 / t->width : 256;
  SDL_Rect area = {0, 0, t->width * shrinkQ8 / 256 + 4 * pad, t->height * shrinkQ8 / 256 + 2 * pad};
  area.x = picture.x + (picture.w - area.w) / 2;
  area.y = picture.y + picture.h - area.h - pixels;
  box(r, area);
  drawText(r, t, area.x + 2 * pad, area.y + pad, shrinkQ8);
}

void overlayBar(SDL_Renderer* r, const SDL_Rect& picture, const std::string& label, int level, int maximum) {
  int pixels = pixelsFor(picture, kLineDivisor);
  const Text* t = textTexture(r, label, pixels, false);
  int pad = pixels / 3;
  int labelWidth = t ? t->width + 2 * pad : 0;
  int barWidth = picture.w / 3;
  SDL_Rect area = {0, 0, labelWidth + barWidth + 4 * pad, pixels + 2 * pad};
  area.x = picture.x + (picture.w - area.w) / 2;
  area.y = picture.y + picture.h - area.h - pixels;
  box(r, area);
  drawText(r, t, area.x + 2 * pad, area.y + (area.h - (t ? t->height : 0)) / 2);
  SDL_Rect track = {area.x + 2 * pad + labelWidth, area.y + pad + pixels / 4, barWidth, pixels / 2};
  sdl().SetRenderDrawColor(r, kEdgeColour.r, kEdgeColour.g, kEdgeColour.b, kEdgeColour.a);
  sdl().RenderDrawRect(r, &track);
  int clamped = maximum > 0 ? std::clamp(level, 0, maximum) : 0;
  SDL_Rect filled = {track.x, track.y, maximum > 0 ? track.w * clamped / maximum : 0, track.h};
  fill(r, filled, kBarColour);
}
