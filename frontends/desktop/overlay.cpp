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
constexpr SDL_Color kBoxColour = {12, 12, 20, 215};
// The keys' and the pause's panel covers most of the picture: opaque, it is
// a plain copy at each present where a blended one costs SDL's software
// renderer a millisecond (the dimmed picture showed through it at 6%). Its
// colour is the box's over black.
constexpr SDL_Color kPanelColour = {10, 10, 17, 255};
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

// Fills are blended onto the picture when drawn straight over it, and stored
// as they are (colour and alpha) when composed into a layer, which is blended
// once when it is copied.
void fill(SDL_Renderer* r, const SDL_Rect& box, SDL_Color colour, SDL_BlendMode mode) {
  sdl().SetRenderDrawBlendMode(r, mode);
  sdl().SetRenderDrawColor(r, colour.r, colour.g, colour.b, colour.a);
  sdl().RenderFillRect(r, &box);
}

void box(SDL_Renderer* r, const SDL_Rect& area, SDL_BlendMode mode, SDL_Color colour = kBoxColour) {
  fill(r, area, colour, mode);
  sdl().SetRenderDrawColor(r, kEdgeColour.r, kEdgeColour.g, kEdgeColour.b, kEdgeColour.a);
  sdl().RenderDrawRect(r, &area);
}

// shrinkFp8: the share of its size a line is drawn at, 256 for all of it.
void drawText(SDL_Renderer* r, const Text* t, int x, int y, int shrinkFp8 = 256) {
  if (!t) return;
  SDL_Rect at = {x, y, t->width * shrinkFp8 / 256, t->height * shrinkFp8 / 256};
  sdl().RenderCopy(r, t->texture, nullptr, &at);
}

// What an overlay shows: its lines, and a bar's level.
struct Content {
  std::vector<std::string> lines;
  int level = 0, maximum = 0;
};

// Lays an overlay out over picture and returns its area; with draw, also
// draws it (fills blended by mode). An empty area: nothing to show.
using Layout = SDL_Rect (*)(SDL_Renderer* r, const SDL_Rect& picture, const Content& content, bool draw,
                            SDL_BlendMode mode);

SDL_Rect layoutPanel(SDL_Renderer* r, const SDL_Rect& picture, const Content& content, bool draw,
                     SDL_BlendMode mode) {
  const std::vector<std::string>& lines = content.lines;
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
  if (height == 0) return {};  // no text: the dim says enough
  // Lines too long or too many for the picture are all drawn smaller alike.
  int shrinkFp8 = 256;
  if (width + 4 * gap > picture.w) shrinkFp8 = std::min(shrinkFp8, std::max(1, picture.w - 4 * gap) * 256 / width);
  if (height + 2 * gap > picture.h) shrinkFp8 = std::min(shrinkFp8, std::max(1, picture.h - 2 * gap) * 256 / height);
  SDL_Rect area = {0, 0, width * shrinkFp8 / 256 + 4 * gap, height * shrinkFp8 / 256 + 2 * gap};
  area.w = std::min(area.w, picture.w);
  area.h = std::min(area.h, picture.h);
  area.x = picture.x + (picture.w - area.w) / 2;
  area.y = picture.y + (picture.h - area.h) / 2;
  if (!draw) return area;
  box(r, area, mode, kPanelColour);
  int y = area.y + gap;
  for (size_t i = 0; i < count; ++i) {
    if (!rendered[i]) continue;
    drawText(r, rendered[i], picture.x + (picture.w - rendered[i]->width * shrinkFp8 / 256) / 2, y, shrinkFp8);
    y += (rendered[i]->height + gap / 2) * shrinkFp8 / 256;
  }
  return area;
}

SDL_Rect layoutNotice(SDL_Renderer* r, const SDL_Rect& picture, const Content& content, bool draw,
                      SDL_BlendMode mode) {
  int pixels = pixelsFor(picture, kLineDivisor);
  const Text* t = textTexture(r, content.lines[0], pixels, false);
  if (!t) return {};
  int pad = pixels / 3;
  // A line longer than the picture is drawn smaller.
  int shrinkFp8 = t->width + 4 * pad > picture.w ? std::max(1, picture.w - 4 * pad) * 256 / t->width : 256;
  SDL_Rect area = {0, 0, t->width * shrinkFp8 / 256 + 4 * pad, t->height * shrinkFp8 / 256 + 2 * pad};
  area.x = picture.x + (picture.w - area.w) / 2;
  area.y = picture.y + picture.h - area.h - pixels;
  if (!draw) return area;
  box(r, area, mode);
  drawText(r, t, area.x + 2 * pad, area.y + pad, shrinkFp8);
  return area;
}

SDL_Rect layoutBar(SDL_Renderer* r, const SDL_Rect& picture, const Content& content, bool draw,
                   SDL_BlendMode mode) {
  int pixels = pixelsFor(picture, kLineDivisor);
  const Text* t = textTexture(r, content.lines[0], pixels, false);
  int pad = pixels / 3;
  int labelWidth = t ? t->width + 2 * pad : 0;
  int barWidth = picture.w / 3;
  SDL_Rect area = {0, 0, labelWidth + barWidth + 4 * pad, pixels + 2 * pad};
  area.x = picture.x + (picture.w - area.w) / 2;
  area.y = picture.y + picture.h - area.h - pixels;
  if (!draw) return area;
  box(r, area, mode);
  drawText(r, t, area.x + 2 * pad, area.y + (area.h - (t ? t->height : 0)) / 2);
  SDL_Rect track = {area.x + 2 * pad + labelWidth, area.y + pad + pixels / 4, barWidth, pixels / 2};
  sdl().SetRenderDrawColor(r, kEdgeColour.r, kEdgeColour.g, kEdgeColour.b, kEdgeColour.a);
  sdl().RenderDrawRect(r, &track);
  const int maximum = content.maximum;
  int clamped = maximum > 0 ? std::clamp(content.level, 0, maximum) : 0;
  SDL_Rect filled = {track.x, track.y, maximum > 0 ? track.w * clamped / maximum : 0, track.h};
  fill(r, filled, kBarColour, mode);
  return area;
}

// An overlay composed once into a texture of its own and then only copied
// over the picture: composing it (a blended box, its lines, scaled) costs
// SDL's software renderer milliseconds at every present, one copy a fraction.
// It is composed again when what it shows or the picture's size changes.
struct Layer {
  Content content;
  int pictureWidth = -1, pictureHeight = -1;  // laid out for; -1: compose again
  SDL_Rect area = {};                         // from the picture's corner; empty: nothing shown
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  bool opaque = false;  // every pixel: copied, not blended
};

Layer panelLayer = {.opaque = true}, noticeLayer, barLayer;
bool layersOn = false;  // the renderer draws into textures

// Composes the layer anew into its texture; false when the renderer will
// not, and the overlay is then drawn straight over the picture.
bool compose(SDL_Renderer* r, Layer& layer, Layout layout) {
  const SDL_Rect atCorner = {0, 0, layer.pictureWidth, layer.pictureHeight};
  layer.area = layout(r, atCorner, layer.content, false, SDL_BLENDMODE_NONE);
  if (layer.area.w <= 0 || layer.area.h <= 0) return true;
  if (!layer.texture || layer.textureWidth != layer.area.w || layer.textureHeight != layer.area.h) {
    if (layer.texture) sdl().DestroyTexture(layer.texture);
    layer.texture = sdl().CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, layer.area.w,
                                        layer.area.h);
    layer.textureWidth = layer.area.w;
    layer.textureHeight = layer.area.h;
    if (!layer.texture) return false;
    sdl().SetTextureBlendMode(layer.texture, layer.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }
  if (sdl().SetRenderTarget(r, layer.texture) != 0) return false;
  fill(r, {0, 0, layer.area.w, layer.area.h}, {0, 0, 0, 0}, SDL_BLENDMODE_NONE);
  const SDL_Rect shifted = {-layer.area.x, -layer.area.y, layer.pictureWidth, layer.pictureHeight};
  layout(r, shifted, layer.content, true, SDL_BLENDMODE_NONE);
  return sdl().SetRenderTarget(r, nullptr) == 0;
}

void show(SDL_Renderer* r, Layer& layer, const SDL_Rect& picture, Layout layout) {
  if (!layersOn) {
    layout(r, picture, layer.content, true, SDL_BLENDMODE_BLEND);
    return;
  }
  if (layer.pictureWidth != picture.w || layer.pictureHeight != picture.h) {
    layer.pictureWidth = picture.w;
    layer.pictureHeight = picture.h;
    if (!compose(r, layer, layout)) {
      // Drawn straight from now on, as by a renderer that draws into no textures.
      sdl().SetRenderTarget(r, nullptr);
      for (Layer* each : {&panelLayer, &noticeLayer, &barLayer}) {
        if (each->texture) sdl().DestroyTexture(each->texture);
        each->texture = nullptr;
      }
      layersOn = false;
      layout(r, picture, layer.content, true, SDL_BLENDMODE_BLEND);
      return;
    }
  }
  if (layer.area.w <= 0 || layer.area.h <= 0) return;
  const SDL_Rect at = {picture.x + layer.area.x, picture.y + layer.area.y, layer.area.w, layer.area.h};
  sdl().RenderCopy(r, layer.texture, nullptr, &at);
}

// A layer of one line: composed again when the line changes.
void setLine(Layer& layer, const std::string& text) {
  if (layer.content.lines.size() == 1 && layer.content.lines[0] == text) return;
  layer.content.lines.assign(1, text);
  layer.pictureWidth = -1;
}

}  // namespace

bool overlayInit(SDL_Renderer* renderer, std::string& error) {
  overlayShutdown();
  layersOn = sdl().RenderTargetSupported(renderer) == SDL_TRUE;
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
  for (Layer* layer : {&panelLayer, &noticeLayer, &barLayer}) {
    if (layer->texture) sdl().DestroyTexture(layer->texture);
    *layer = Layer{};
  }
  panelLayer.opaque = true;
  for (auto& t : texts) sdl().DestroyTexture(t.texture);
  texts.clear();
  for (auto& f : fonts) ttf->CloseFont(f.font);
  fonts.clear();
  if (ttfStarted) ttf->Quit();
  ttfStarted = false;
  textOn = false;
}

void overlayTexturesLost() {
  for (Layer* layer : {&panelLayer, &noticeLayer, &barLayer}) layer->pictureWidth = -1;
}

uint8_t overlayDimmedChannel(uint8_t channel) { return static_cast<uint8_t>(channel * (255 - kDimAlpha) / 255); }

void overlayDim(SDL_Renderer* r, const SDL_Rect& picture) { fill(r, picture, {0, 0, 0, kDimAlpha}, SDL_BLENDMODE_BLEND); }

void overlayPanel(SDL_Renderer* r, const SDL_Rect& picture, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (panelLayer.content.lines != lines) {
    panelLayer.content.lines = lines;
    panelLayer.pictureWidth = -1;
  }
  show(r, panelLayer, picture, layoutPanel);
}

void overlayNotice(SDL_Renderer* r, const SDL_Rect& picture, const std::string& text) {
  setLine(noticeLayer, text);
  show(r, noticeLayer, picture, layoutNotice);
}

void overlayBar(SDL_Renderer* r, const SDL_Rect& picture, const std::string& label, int level, int maximum) {
  setLine(barLayer, label);
  if (barLayer.content.level != level || barLayer.content.maximum != maximum) {
    barLayer.content.level = level;
    barLayer.content.maximum = maximum;
    barLayer.pictureWidth = -1;
  }
  show(r, barLayer, picture, layoutBar);
}
