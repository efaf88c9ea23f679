#include "imagery/ramp_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imagery/background.h"
#include "imagery/preset_table.h"
#include "imagery/random.h"

namespace {

constexpr uint16_t kWhite = 0xffff;
constexpr uint16_t kBlack = 0x0000;

bool sameTables(const ColourRamp& a, const ColourRamp& b) {
  return std::memcmp(a.packed, b.packed, sizeof a.packed) == 0 &&
         std::memcmp(a.redFp16, b.redFp16, sizeof a.redFp16) == 0 &&
         std::memcmp(a.greenFp16, b.greenFp16, sizeof a.greenFp16) == 0 &&
         std::memcmp(a.blueFp16, b.blueFp16, sizeof a.blueFp16) == 0;
}

void seedWith(uint32_t first) {
  const uint32_t key[4] = {first, 0x234, 0x345, 0x456};
  seedRandomByKey(key, 4);
}

std::vector<uint32_t> wordsOfSeed(uint32_t first, int count) {
  seedWith(first);
  std::vector<uint32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(nextRandom());
  return words;
}

// How many words changeRamp (or anything) consumed since seedWith(first).
int wordsConsumed(uint32_t first) {
  uint32_t next = nextRandom();
  std::vector<uint32_t> words = wordsOfSeed(first, 16);
  for (int i = 0; i < 16; ++i) {
    if (words[i] == next) return i;
  }
  return -1;
}

const PresetGroup* groupOf(int32_t kind, int32_t scale) {
  for (const PresetGroup& g : kPresetGroups) {
    if (g.kind == kind && g.scale == scale) return &g;
  }
  return nullptr;
}

TEST(SpriteRamps, FixedRampsHaveTheirShapes) {
  initSpriteRamps();
  for (int32_t pos = 0; pos <= 4096; ++pos) {
    if (pos <= 3079) {
      ASSERT_EQ(whiteRamp().colourAt(pos), kWhite) << pos;
    }
    if (pos >= 3328) {
      ASSERT_EQ(whiteRamp().colourAt(pos), kBlack) << pos;
      ASSERT_EQ(ringRamp().colourAt(pos), kBlack) << pos;
      ASSERT_EQ(barRamp().colourAt(pos), kBlack) << pos;
      ASSERT_EQ(glyphRamp1().colourAt(pos), kBlack) << pos;
    }
    if (pos <= 2047) {
      ASSERT_EQ(ringRamp().colourAt(pos), kBlack) << pos;
    }
  }
  // The ring rises to white at 3072 and falls back to black by 3328.
  EXPECT_EQ(ringRamp().colourAt(3072), kWhite);
  EXPECT_EQ(barRamp().colourAt(3072), kWhite);
  uint16_t previous = kBlack;
  for (int32_t pos = 2048; pos <= 3072; pos += 8) {
    uint16_t c = ringRamp().colourAt(pos);
    EXPECT_GE(c >> 11, previous >> 11) << "the ring brightens steadily, position " << pos;
    previous = c;
  }
  EXPECT_EQ(barRamp().colourAt(0), packRgb565(0, fp16(160), fp16(50)));
  EXPECT_EQ(barRamp().colourAt(1024), packRgb565(fp16(50), fp16(160), fp16(50)));
}

TEST(SpriteRamps, GlyphRampsTakeEighteenDrawsInOrder) {
  std::vector<uint32_t> words = wordsOfSeed(0x4242, 19);
  seedWith(0x4242);
  initSpriteRamps();
  const uint32_t limits[3] = {80, 160, 255};
  const ColourRamp* ramps[2] = {&glyphRamp1(), &glyphRamp2()};
  for (int r = 0; r < 2; ++r) {
    for (int stop = 0; stop < 3; ++stop) {
      const uint32_t* w = &words[static_cast<size_t>(r * 9 + stop * 3)];
      int k = stop * 128;  // the entry at the stop's position
      EXPECT_EQ(ramps[r]->redFp16[k], fp16(static_cast<int32_t>(w[0] % limits[stop]))) << r << " " << stop;
      EXPECT_EQ(ramps[r]->greenFp16[k], fp16(static_cast<int32_t>(w[1] % limits[stop]))) << r << " " << stop;
      EXPECT_EQ(ramps[r]->blueFp16[k], fp16(static_cast<int32_t>(w[2] % limits[stop]))) << r << " " << stop;
    }
    EXPECT_EQ(ramps[r]->colourAt(3072), kWhite);
  }
  EXPECT_EQ(nextRandom(), words[18]);
}

TEST(PresetTable, GroupsHaveTheirSizesAndStopCounts) {
  struct Expected {
    int32_t kind, scale;
    const char* label;
    std::map<int, int> byStops;
  };
  const Expected expected[kPresetGroupCount] = {
      {3, 500, "turbulence", {{3, 11}, {4, 8}, {5, 22}}},
      {3, 200, "turbulence", {{3, 15}, {4, 9}, {5, 12}, {6, 7}}},
      {3, 100, "turbulence", {{3, 16}, {4, 4}, {5, 18}, {6, 2}}},
      {3, 50, "turbulence", {{3, 12}, {4, 1}, {5, 15}, {6, 1}}},
      {1, 500, "noise2d", {{3, 13}, {4, 8}, {5, 5}, {6, 1}, {7, 4}}},
      {1, 200, "noise2d", {{3, 16}, {4, 3}, {5, 8}, {6, 5}, {7, 10}}},
      {1, 100, "noise2d", {{3, 11}, {4, 4}, {5, 8}, {6, 1}, {7, 3}, {8, 6}}},
      {1, 50, "noise2d", {{3, 3}, {5, 8}, {8, 5}, {9, 12}}},
      {2, 500, "marble", {{3, 22}, {4, 6}, {5, 6}}},
      {2, 200, "marble", {{3, 33}, {4, 5}, {5, 23}}},
      {2, 100, "marble", {{3, 18}, {4, 7}, {5, 25}}},
      {2, 50, "marble", {{3, 19}, {4, 2}, {5, 15}, {6, 5}, {7, 1}, {8, 13}}},
  };
  int32_t next = 0;
  for (int g = 0; g < kPresetGroupCount; ++g) {
    const PresetGroup& group = kPresetGroups[g];
    EXPECT_EQ(group.kind, expected[g].kind) << "group " << g;
    EXPECT_EQ(group.scale, expected[g].scale) << "group " << g;
    EXPECT_EQ(group.first, next) << "groups are contiguous, group " << g;
    std::map<int, int> byStops;
    for (int i = group.first; i < group.first + group.count; ++i) {
      ++byStops[kRampPresets[i].stopCount];
      EXPECT_EQ(std::string(kRampPresets[i].label), expected[g].label) << "record " << i;
      EXPECT_EQ(kRampPresets[i].scale, group.scale) << "record " << i;
    }
    EXPECT_EQ(byStops, expected[g].byStops) << "group " << g;
    next = group.first + group.count;
  }
  EXPECT_EQ(next, kPresetCount);
}

TEST(PresetTable, StopsAreEvenlySpacedWholeLevels) {
  for (int i = 0; i < kPresetCount; ++i) {
    const RampPreset& p = kRampPresets[i];
    for (int k = 0; k < kPresetMaxStops; ++k) {
      const PresetStop& s = p.stops[k];
      if (k >= p.stopCount) {
        EXPECT_TRUE(s.redFp16 == 0 && s.greenFp16 == 0 && s.blueFp16 == 0 && s.pos == 0) << "record " << i << " stop " << k;
        continue;
      }
      EXPECT_EQ(s.pos, k * 4096 / (p.stopCount - 1)) << "record " << i << " stop " << k;
      for (int32_t channel : {s.redFp16, s.greenFp16, s.blueFp16}) {
        EXPECT_EQ(channel & 0xffff, 0) << "record " << i << " stop " << k;
        EXPECT_GE(channel, 0) << "record " << i;
        EXPECT_LE(channel >> 16, 254) << "record " << i;
      }
    }
  }
}

TEST(PresetTable, ExampleRecordsOpenTheirGroups) {
  struct Example {
    int32_t kind, scale;
    std::vector<std::vector<int32_t>> stops;  // red, green, blue levels, position
  };
  const Example examples[] = {
      {3, 500, {{81, 0, 147, 0}, {154, 60, 238, 1024}, {176, 232, 155, 2048}, {254, 130, 121, 3072}, {232, 9, 127, 4096}}},
      {2, 100, {{2, 135, 181, 0}, {26, 58, 82, 2048}, {158, 234, 103, 4096}}},
      {1,
       50,
       {{53, 43, 29, 0},
        {35, 50, 195, 512},
        {86, 42, 107, 1024},
        {8, 252, 11, 1536},
        {138, 166, 49, 2048},
        {147, 120, 228, 2560},
        {199, 39, 43, 3072},
        {128, 246, 57, 3584},
        {69, 74, 237, 4096}}},
  };
  for (const Example& e : examples) {
    const RampPreset& p = kRampPresets[groupOf(e.kind, e.scale)->first];
    ASSERT_EQ(p.stopCount, static_cast<int32_t>(e.stops.size())) << p.label << " " << p.scale;
    for (size_t k = 0; k < e.stops.size(); ++k) {
      const PresetStop& s = p.stops[k];
      EXPECT_EQ(std::vector<int32_t>({s.redFp16 >> 16, s.greenFp16 >> 16, s.blueFp16 >> 16, s.pos}), e.stops[k])
          << p.label << " " << p.scale << " stop " << k;
    }
  }
}

TEST(LoadPreset, BuildsTheDrawnRecordOfTheGroup) {
  for (const PresetGroup& group : kPresetGroups) {
    uint32_t pick = wordsOfSeed(group.first + 77, 1)[0] % static_cast<uint32_t>(group.count);
    const RampPreset& preset = kRampPresets[group.first + static_cast<int32_t>(pick)];
    ColourRamp expected = {};
    for (int k = 0; k < preset.stopCount; ++k) {
      expected.addStop(preset.stops[k].redFp16, preset.stops[k].greenFp16, preset.stops[k].blueFp16, preset.stops[k].pos);
    }
    expected.build();
    seedWith(group.first + 77);
    static ColourRamp ramp;
    loadPreset(ramp, group.kind, group.scale);
    EXPECT_TRUE(sameTables(ramp, expected)) << "group " << group.kind << "/" << group.scale;
    EXPECT_EQ(ramp.stopCount, preset.stopCount);
    EXPECT_EQ(wordsConsumed(group.first + 77), 1);
  }
}

TEST(LoadPreset, AnUnknownPairChangesNothingAndDrawsNothing) {
  const int32_t pairs[][2] = {{3, 300}, {4, 100}, {0, 50}};
  for (const auto& pair : pairs) {
    static ColourRamp ramp;
    seedWith(5);
    loadPreset(ramp, kKindTurbulence, 100);
    ColourRamp before = ramp;
    seedWith(9);
    loadPreset(ramp, pair[0], pair[1]);
    EXPECT_TRUE(sameTables(ramp, before));
    EXPECT_EQ(wordsConsumed(9), 0);
  }
}

// changeRamp over many seeds: the first draws decide what moves.
TEST(ChangeRamp, MovesZoomOrKindByTheirRules) {
  struct Start {
    int32_t kind, scale;
  };
  const Start starts[] = {{1, 50}, {1, 100}, {2, 200}, {3, 500}, {3, 100}, {2, 50}};
  for (const Start& start : starts) {
    for (uint32_t seed = 1; seed <= 64; ++seed) {
      BackgroundStyle& style = backgroundStyle();
      style.previousKind = 0;
      style.nextKind = start.kind;
      style.previousScale = 0;
      style.nextScale = start.scale;
      std::vector<uint32_t> w = wordsOfSeed(seed, 3);
      seedWith(seed);
      changeRamp();
      SCOPED_TRACE("from kind " + std::to_string(start.kind) + " scale " + std::to_string(start.scale) +
                   ", seed " + std::to_string(seed));
      EXPECT_EQ(style.previousKind, start.kind);
      EXPECT_EQ(style.previousScale, start.scale);
      bool zoomMove = (w[0] & 1) != 0;
      bool kindMove = !zoomMove && (w[1] & 1) != 0;
      // The words a change takes: the zoom coin, a second coin unless the
      // zoom is at an end of its walk, and the preset pick.
      int draws = 1 + 1 + ((zoomMove && (start.scale == 50 || start.scale == 500)) ? 0 : 1) + (kindMove ? 1 : 0);
      EXPECT_EQ(wordsConsumed(seed), draws);
      if (zoomMove) {
        EXPECT_EQ(style.nextKind, start.kind);
        std::map<int32_t, int32_t> expectedScale = {
            {50, 100}, {500, 200}, {100, (w[1] & 1) ? 50 : 200}, {200, (w[1] & 3) == 0 ? 500 : 100}};
        EXPECT_EQ(style.nextScale, expectedScale[start.scale]);
      } else if (kindMove) {
        EXPECT_EQ(style.nextScale, start.scale);
        EXPECT_NE(style.nextKind, start.kind);
        const int32_t otherKinds[4][2] = {{}, {2, 3}, {1, 3}, {1, 2}};
        EXPECT_EQ(style.nextKind, otherKinds[start.kind][(w[2] & 1) ? 0 : 1]);
      } else {
        EXPECT_EQ(style.nextKind, start.kind);
        EXPECT_EQ(style.nextScale, start.scale);
      }
    }
  }
}

TEST(ChangeRamp, FirstChangeFadesFromTheStartUpRampToAPresetNearby) {
  for (uint32_t seed = 100; seed < 140; ++seed) {
    setInitialBackgroundStyle();
    initBackgroundRamps();
    static ColourRamp startUp;
    startUp = currentRamp();
    seedWith(seed);
    changeRamp();
    const BackgroundStyle& style = backgroundStyle();
    EXPECT_TRUE(sameTables(currentRamp(), startUp)) << "seed " << seed;
    bool nearby = (style.nextKind == 3 && (style.nextScale == 50 || style.nextScale == 100 || style.nextScale == 200)) ||
                  ((style.nextKind == 1 || style.nextKind == 2) && style.nextScale == 100);
    EXPECT_TRUE(nearby) << "kind " << style.nextKind << " scale " << style.nextScale;
    EXPECT_EQ(currentRamp().fadedColourAt(0, 0), startUp.colourAt(0));
    EXPECT_EQ(currentRamp().fadeRedFp16[100], (targetRamp().redFp16[100] - startUp.redFp16[100]) / 1024);
  }
}

TEST(BackgroundFade, ClockChangesEvery256FramesAndZoomGlides) {
  setInitialBackgroundStyle();
  initBackgroundRamps();
  seedWith(7);
  BackgroundStyle& style = backgroundStyle();
  int changes = 0;
  for (int frame = 1; frame <= 256 * 6; ++frame) {
    int32_t fadeEndBefore = style.fadeEnd;
    int32_t oldNextScale = style.nextScale;
    advanceBackgroundFade();
    int32_t p = backgroundFadeProgress();
    ASSERT_EQ(p, (frame * 4) % 1024) << "frame " << frame;
    if (style.fadeEnd != fadeEndBefore) {
      ++changes;
      ASSERT_EQ(frame % 256, 0) << "a change every 256 frames";
      EXPECT_EQ(style.zoom, oldNextScale) << "the zoom is continuous across a change";
    }
    ASSERT_EQ(style.zoom, style.previousScale + ((p * (style.nextScale - style.previousScale)) >> 10));
  }
  EXPECT_EQ(changes, 6);
}

TEST(BackgroundFade, FirstTimedChangeAfterTitleStartIsInPlayFrame149) {
  setInitialBackgroundStyle();
  initBackgroundRamps();
  seedWith(11);
  BackgroundStyle& style = backgroundStyle();
  changeRamp();  // START on the title screen; the clock does not move
  EXPECT_EQ(style.fadeCounter, 0);
  for (int slide = 0; slide < 107; ++slide) advanceBackgroundFade();  // TitleToPlay
  EXPECT_EQ(style.fadeCounter, 428);
  int playFrame = 0;
  while (style.fadeEnd == 1024) {
    ++playFrame;
    advanceBackgroundFade();
  }
  EXPECT_EQ(playFrame, 149);
}

}  // namespace
