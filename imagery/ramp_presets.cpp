#include "imagery/ramp_presets.h"

#include "imagery/background.h"
#include "imagery/preset_table.h"
#include "imagery/random.h"
#include "platform/startup_made.h"

namespace {

QUIBBO_STARTUP_MADE ColourRamp barRampStore;
QUIBBO_STARTUP_MADE ColourRamp whiteRampStore;
QUIBBO_STARTUP_MADE ColourRamp ringRampStore;
QUIBBO_STARTUP_MADE ColourRamp glyphRamp1Store;
QUIBBO_STARTUP_MADE ColourRamp glyphRamp2Store;

constexpr int32_t kFadeSteps = 1024;  // fade units from one ramp to the next
constexpr int32_t kFadeClockStep = 4;  // per frame in which the clock runs

// Every sprite ramp has stops at these positions; from 3328 on it is black.
constexpr int kSpriteStops = 6;
constexpr int32_t kSpriteStopPos[kSpriteStops] = {0, 1024, 2048, 3072, 3328, 4096};

struct Level3 {
  int32_t red, green, blue;  // 0..255
};

void buildSpriteRamp(ColourRamp& ramp, const Level3 (&levels)[kSpriteStops]) {
  ramp.reset();
  for (int i = 0; i < kSpriteStops; ++i) {
    ramp.addStop(fp16(levels[i].red), fp16(levels[i].green), fp16(levels[i].blue),
                 kSpriteStopPos[i]);
  }
  ramp.build();
}

// Random dark, middle and bright stops under a white highlight and black
// beyond: three draws each below 80, 160 and 255, red, green, blue in turn.
void buildGlyphRamp(ColourRamp& ramp) {
  Level3 levels[kSpriteStops] = {};
  const uint32_t limits[3] = {80, 160, 255};
  for (int stop = 0; stop < 3; ++stop) {
    levels[stop].red = static_cast<int32_t>(randomBelow(limits[stop]));
    levels[stop].green = static_cast<int32_t>(randomBelow(limits[stop]));
    levels[stop].blue = static_cast<int32_t>(randomBelow(limits[stop]));
  }
  levels[3] = {255, 255, 255};
  buildSpriteRamp(ramp, levels);
}

bool coinIsOdd() { return (randomBelow(4) & 1u) != 0; }

// The zoom walks 50 <-> 100 <-> 200 <-> 500.
int32_t movedScale(int32_t scale) {
  switch (scale) {
    case 100: return coinIsOdd() ? 50 : 200;
    case 200: return (randomBelow(4) & 3u) == 0 ? 500 : 100;
    case 500: return 200;
    case 50: return 100;
    default: return scale;
  }
}

// A move to one of the two other kinds, with equal chance.
int32_t movedKind(int32_t kind) {
  switch (kind) {
    case kKindNoise2d: return coinIsOdd() ? kKindMarble : kKindTurbulence;
    case kKindMarble: return coinIsOdd() ? kKindNoise2d : kKindTurbulence;
    case kKindTurbulence: return coinIsOdd() ? kKindNoise2d : kKindMarble;
    default: return kind;
  }
}

}  // namespace

const ColourRamp& barRamp() { return barRampStore; }
const ColourRamp& whiteRamp() { return whiteRampStore; }
const ColourRamp& ringRamp() { return ringRampStore; }
const ColourRamp& glyphRamp1() { return glyphRamp1Store; }
const ColourRamp& glyphRamp2() { return glyphRamp2Store; }
const ColourRamp& currentRamp() { return backgroundStyle().currentRamp; }
const ColourRamp& targetRamp() { return backgroundStyle().targetRamp; }

void setInitialBackgroundStyle() {
  BackgroundStyle& style = backgroundStyle();
  style.previousKind = kKindTurbulence;
  style.nextKind = kKindTurbulence;
  style.previousScale = 100;
  style.nextScale = 100;
  style.fadeCounter = 0;
  style.fadeEnd = kFadeSteps;
  style.zoom = 100;
}

void initBackgroundRamps() {
  BackgroundStyle& style = backgroundStyle();
  style.currentRamp.reset();
  style.currentRamp.addStop(fp16(0), fp16(0), fp16(100), 0);
  style.currentRamp.addStop(fp16(120), fp16(0), fp16(250), kRampEnd);
  style.currentRamp.build();
  style.targetRamp = style.currentRamp;
  style.currentRamp.setFadeTowards(style.targetRamp, kFadeSteps);
}

void initSpriteRamps() {
  const Level3 white = {255, 255, 255};
  const Level3 black = {0, 0, 0};
  buildSpriteRamp(barRampStore, {{0, 160, 50}, {50, 160, 50}, {100, 200, 100}, white, black, black});
  buildSpriteRamp(whiteRampStore, {white, white, white, white, black, black});
  buildSpriteRamp(ringRampStore, {black, black, black, white, black, black});
  buildGlyphRamp(glyphRamp1Store);
  buildGlyphRamp(glyphRamp2Store);
}

void loadPreset(ColourRamp& ramp, int32_t kind, int32_t scale) {
  for (const PresetGroup& group : kPresetGroups) {
    if (group.kind != kind || group.scale != scale) continue;
    const RampPreset& preset =
        kRampPresets[group.first + static_cast<int32_t>(randomBelow(static_cast<uint32_t>(group.count)))];
    ramp.reset();
    for (int i = 0; i < preset.stopCount; ++i) {
      const PresetStop& stop = preset.stops[i];
      ramp.addStop(stop.redFp16, stop.greenFp16, stop.blueFp16, stop.pos);
    }
    ramp.build();
    return;
  }
}

// A change moves the zoom with chance 1/2, else the kind with chance 1/2,
// else only the colours; zoom and kind never move together.
void changeRamp() {
  BackgroundStyle& style = backgroundStyle();
  style.previousKind = style.nextKind;
  style.previousScale = style.nextScale;
  style.currentRamp = style.targetRamp;
  if (coinIsOdd()) {
    style.nextScale = movedScale(style.previousScale);
  } else if (coinIsOdd()) {
    style.nextKind = movedKind(style.previousKind);
  }
  loadPreset(style.targetRamp, style.nextKind, style.nextScale);
  style.currentRamp.setFadeTowards(style.targetRamp, kFadeSteps);
}

void advanceBackgroundFade() {
  BackgroundStyle& style = backgroundStyle();
  style.fadeCounter += kFadeClockStep;
  if (style.fadeCounter >= style.fadeEnd) {
    style.fadeEnd += kFadeSteps;
    changeRamp();
  }
  style.zoom = style.previousScale +
               ((backgroundFadeProgress() * (style.nextScale - style.previousScale)) >> 10);
}
