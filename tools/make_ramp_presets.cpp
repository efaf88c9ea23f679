// Writes the built-in ramp preset table (imagery/preset_table.cpp): 487
// colour ramps in 12 groups, one group per noise kind and zoom, with the
// group sizes and stop counts the game is balanced for and palettes chosen to
// suit each kind. The output depends only on the fixed seed below, so the
// committed table can be checked against a fresh run.
//
// usage: make_ramp_presets OUTPUT.cpp   (or "-" for stdout)
//
// Colours are made in HSL with a target brightness (Rec. 601 luma), using
// only +, -, *, / and comparisons, so every IEEE machine writes the same file.
// Each random draw is a statement of its own: the order of the arguments of
// one call (or the operands of one operator) is up to the compiler.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kSeed = 0x71b0b2005u;
constexpr int kMaxStops = 9;

enum Kind { kNoise2d = 1, kMarble = 2, kTurbulence = 3 };

struct GroupPlan {
  Kind kind;
  const char* label;
  int scale;
  int recordsByStops[kMaxStops + 1];  // index: stop count 3..9
};

// The groups in table order, with how many records have each stop count.
const GroupPlan kPlans[] = {
    {kTurbulence, "turbulence", 500, {0, 0, 0, 11, 8, 22}},
    {kTurbulence, "turbulence", 200, {0, 0, 0, 15, 9, 12, 7}},
    {kTurbulence, "turbulence", 100, {0, 0, 0, 16, 4, 18, 2}},
    {kTurbulence, "turbulence", 50, {0, 0, 0, 12, 1, 15, 1}},
    {kNoise2d, "noise2d", 500, {0, 0, 0, 13, 8, 5, 1, 4}},
    {kNoise2d, "noise2d", 200, {0, 0, 0, 16, 3, 8, 5, 10}},
    {kNoise2d, "noise2d", 100, {0, 0, 0, 11, 4, 8, 1, 3, 6}},
    {kNoise2d, "noise2d", 50, {0, 0, 0, 3, 0, 8, 0, 0, 5, 12}},
    {kMarble, "marble", 500, {0, 0, 0, 22, 6, 6}},
    {kMarble, "marble", 200, {0, 0, 0, 33, 5, 23}},
    {kMarble, "marble", 100, {0, 0, 0, 18, 7, 25}},
    {kMarble, "marble", 50, {0, 0, 0, 19, 2, 15, 5, 1, 13}},
};

struct Rgb {
  int r, g, b;  // levels 0..254
};

// Three records that open their groups as they always have.
struct Example {
  int group;
  int stops;
  Rgb colours[kMaxStops];
};
const Example kExamples[] = {
    {0, 5, {{81, 0, 147}, {154, 60, 238}, {176, 232, 155}, {254, 130, 121}, {232, 9, 127}}},
    {10, 3, {{2, 135, 181}, {26, 58, 82}, {158, 234, 103}}},
    {7,
     9,
     {{53, 43, 29},
      {35, 50, 195},
      {86, 42, 107},
      {8, 252, 11},
      {138, 166, 49},
      {147, 120, 228},
      {199, 39, 43},
      {128, 246, 57},
      {69, 74, 237}}},
};

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(next() >> 11) / 9007199254740992.0;
  }
  bool chance(double p) { return uniform(0, 1) < p; }

 private:
  uint64_t state_;
};

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
double wrapHue(double h) {
  while (h < 0) h += 360;
  while (h >= 360) h -= 360;
  return h;
}

struct Colour {
  double r, g, b;  // 0..1
};

double hueChannel(double p, double q, double h) {
  h = wrapHue(h);
  if (h < 60) return p + (q - p) * h / 60;
  if (h < 180) return q;
  if (h < 240) return p + (q - p) * (240 - h) / 60;
  return p;
}

Colour fromHsl(double h, double s, double l) {
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  return {hueChannel(p, q, h + 120), hueChannel(p, q, h), hueChannel(p, q, h - 120)};
}

double luma(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// The colour of hue h and saturation s whose luma is as close to y as that
// hue allows (HSL lightness found by bisection).
Colour withLuma(double h, double s, double y) {
  y = clamp01(y);
  double low = 0, high = 1;
  for (int i = 0; i < 40; ++i) {
    double mid = (low + high) / 2;
    if (luma(fromHsl(h, s, mid)) < y) low = mid;
    else high = mid;
  }
  return fromHsl(h, s, (low + high) / 2);
}

Rgb toLevels(const Colour& c) {
  auto level = [](double v) { return static_cast<int>(clamp01(v) * 254 + 0.5); };
  return {level(c.r), level(c.g), level(c.b)};
}

// Brightness range of a palette: fine-grained zooms get softer contrast so
// the busy detail does not flicker as it scrolls.
struct LumaRange {
  double low, high;
};
LumaRange contrastFor(int scale, double low, double high) {
  double keep = scale >= 500 ? 0.7 : (scale >= 200 ? 0.85 : 1.0);
  double middle = (low + high) / 2;
  return {middle + (low - middle) * keep, middle + (high - middle) * keep};
}

using Palette = std::vector<Colour>;

// Dark to light along a short arc of hues (an analogous gradient).
Palette gradient(Random& rng, int n, int scale) {
  double hue = rng.uniform(0, 360);
  double arc = rng.uniform(25, 90);
  if (!rng.chance(0.5)) arc = -arc;
  double satStart = rng.uniform(0.55, 0.95), satEnd = rng.uniform(0.3, 0.8);
  double brightest = rng.uniform(0.72, 0.95);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.03, 0.18), brightest);
  double bend = rng.uniform(0.7, 1.4);  // >1: longer in the dark
  bool reversed = rng.chance(0.25);
  Palette p;
  for (int k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / (n - 1);
    double shaped = t * (2 - bend) + t * t * (bend - 1);
    double y = lerp(range.low, range.high, shaped);
    p.push_back(withLuma(hue + arc * t, lerp(satStart, satEnd, t), y));
  }
  if (reversed) p = Palette(p.rbegin(), p.rend());
  return p;
}

// Black through a glowing hue to a near-white tip (fire, ice, plasma).
Palette heat(Random& rng, int n, int scale) {
  static const double kHues[] = {0, 10, 20, 190, 210, 230, 270, 300, 330, 100};
  double hue = kHues[rng.below(10)];
  hue += rng.uniform(-8, 8);
  double arc = rng.uniform(40, 65) * (hue > 150 && hue < 250 ? -1 : 1);
  double brightest = rng.uniform(0.88, 0.98);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.0, 0.06), brightest);
  Palette p;
  for (int k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / (n - 1);
    double s = t < 0.75 ? 1.0 : lerp(1.0, 0.5, (t - 0.75) * 4);
    p.push_back(withLuma(hue + arc * t, s, lerp(range.low, range.high, t * t * 0.5 + t * 0.5)));
  }
  return p;
}

// Two complementary hues meeting in a soft grey in the middle.
Palette splitTone(Random& rng, int n, int scale) {
  double hue = rng.uniform(0, 360);
  double other = hue + 180 + rng.uniform(-25, 25);
  double sat = rng.uniform(0.55, 0.9), middleSat = rng.uniform(0.05, 0.25);
  double brightest = rng.uniform(0.7, 0.92);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.08, 0.25), brightest);
  Palette p;
  for (int k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / (n - 1);
    double distance = t < 0.5 ? (0.5 - t) * 2 : (t - 0.5) * 2;
    p.push_back(withLuma(t < 0.5 ? hue : other, lerp(middleSat, sat, distance), lerp(range.low, range.high, t)));
  }
  return p;
}

// Saturated hues a third of the circle apart over a dark first stop.
Palette jewel(Random& rng, int n, int scale) {
  double hue = rng.uniform(0, 360);
  double step = rng.chance(0.5) ? 120 : rng.uniform(35, 60);
  if (rng.chance(0.5)) step = -step;
  double brightest = rng.uniform(0.55, 0.75);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.25, 0.35), brightest);
  Palette p;
  p.push_back(withLuma(hue - step / 2, 0.8, rng.uniform(0.03, 0.1)));
  for (int k = 1; k < n; ++k) {
    double y = k % 2 ? range.low : range.high;
    p.push_back(withLuma(hue + step * (k - 1), rng.uniform(0.7, 0.95), y));
  }
  return p;
}

// Light, softly saturated hues walking round the circle.
Palette pastel(Random& rng, int n, int scale) {
  double hue = rng.uniform(0, 360);
  double step = rng.uniform(25, 55);
  if (!rng.chance(0.5)) step = -step;
  double brightest = rng.uniform(0.8, 0.92);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.5, 0.62), brightest);
  Palette p;
  for (int k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / (n - 1);
    p.push_back(withLuma(hue + step * k, rng.uniform(0.35, 0.65), lerp(range.low, range.high, t)));
  }
  return p;
}

// Alternating dark and light stops with a slowly turning hue: contour bands.
Palette bands(Random& rng, int n, int scale) {
  double hue = rng.uniform(0, 360);
  double step = rng.uniform(10, 35);
  if (!rng.chance(0.5)) step = -step;
  double sat = rng.uniform(0.45, 0.85);
  double brightest = rng.uniform(0.65, 0.9);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.1, 0.25), brightest);
  bool darkFirst = rng.chance(0.6);
  Palette p;
  for (int k = 0; k < n; ++k) {
    bool dark = (k % 2 == 0) == darkFirst;
    double drift = static_cast<double>(k) / (n - 1) * 0.1;
    p.push_back(withLuma(hue + step * k, sat, dark ? range.low + drift : range.high - drift));
  }
  return p;
}

// Polished stone: a dark vein (the low end, where the marble kind draws its
// thin lines) and a pale, faintly tinted body.
Palette stone(Random& rng, int n, int scale) {
  double veinHue = rng.uniform(0, 360);
  double bodyHue = veinHue + rng.uniform(-40, 40);
  if (rng.chance(0.3)) bodyHue += 180;
  double brightest = rng.uniform(0.82, 0.96);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.04, 0.2), brightest);
  Palette p;
  p.push_back(withLuma(veinHue, rng.uniform(0.3, 0.8), range.low));
  for (int k = 1; k < n; ++k) {
    double t = static_cast<double>(k) / (n - 1);
    double y = lerp((range.low + range.high) / 2, range.high, t) - (k % 2 ? 0 : rng.uniform(0.0, 0.08));
    double sat = rng.uniform(0.08, 0.35);  // drawn before the hue's wobble
    p.push_back(withLuma(bodyHue + rng.uniform(-10, 10), sat, y));
  }
  return p;
}

// Agate and wood: warm or cool layered bands of moderate brightness.
Palette agate(Random& rng, int n, int scale) {
  double hue = rng.chance(0.6) ? rng.uniform(10, 45) : rng.uniform(0, 360);
  double arc = rng.uniform(-30, 30);
  double brightest = rng.uniform(0.6, 0.85);  // drawn before the darkest
  LumaRange range = contrastFor(scale, rng.uniform(0.12, 0.3), brightest);
  Palette p;
  for (int k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / (n - 1);
    double y = k == n - 1 ? range.high : lerp(range.low, range.high, t) * (k % 2 ? 1.0 : 0.8);
    p.push_back(withLuma(hue + arc * t, rng.uniform(0.45, 0.8), y));
  }
  return p;
}

using Theme = Palette (*)(Random&, int, int);
struct WeightedTheme {
  Theme theme;
  int weight;
  int minStops;
};

// Which palettes suit which kind: turbulence is soft cloud, mostly the
// middle of the ramp; noise2d is round blobs that take bold colours and,
// with many stops, contour bands; marble is thin low-end veins in broad
// bright bands.
const std::vector<WeightedTheme>& themesFor(Kind kind) {
  static const std::vector<WeightedTheme> turbulence = {
      {gradient, 4, 3}, {heat, 3, 3}, {splitTone, 2, 3}, {jewel, 1, 4}, {pastel, 1, 3}, {bands, 3, 6}};
  static const std::vector<WeightedTheme> noise2d = {
      {gradient, 3, 3}, {heat, 1, 3}, {splitTone, 2, 3}, {jewel, 2, 4}, {pastel, 2, 3}, {bands, 8, 6}};
  static const std::vector<WeightedTheme> marble = {
      {stone, 5, 3}, {gradient, 2, 3}, {agate, 3, 3}, {splitTone, 1, 3}, {jewel, 1, 4}, {bands, 4, 6}};
  switch (kind) {
    case kTurbulence: return turbulence;
    case kNoise2d: return noise2d;
    default: return marble;
  }
}

std::vector<Rgb> makeRecord(Random& rng, Kind kind, int scale, int stops) {
  int total = 0;
  for (const WeightedTheme& t : themesFor(kind)) total += stops >= t.minStops ? t.weight : 0;
  int pick = rng.below(total);
  Theme theme = nullptr;
  for (const WeightedTheme& t : themesFor(kind)) {
    if (stops < t.minStops) continue;
    if (pick < t.weight) {
      theme = t.theme;
      break;
    }
    pick -= t.weight;
  }
  std::vector<Rgb> levels;
  for (const Colour& c : theme(rng, stops, scale)) levels.push_back(toLevels(c));
  return levels;
}

struct Record {
  const GroupPlan* plan;
  std::vector<Rgb> levels;
};

std::vector<Record> makeTable() {
  Random rng(kSeed);
  std::vector<Record> table;
  for (int g = 0; g < static_cast<int>(sizeof kPlans / sizeof kPlans[0]); ++g) {
    const GroupPlan& plan = kPlans[g];
    std::vector<int> stopCounts;
    for (int n = 3; n <= kMaxStops; ++n) stopCounts.insert(stopCounts.end(), plan.recordsByStops[n], n);
    for (size_t i = stopCounts.size() - 1; i > 0; --i) std::swap(stopCounts[i], stopCounts[rng.below(static_cast<int>(i) + 1)]);
    const Example* example = nullptr;
    for (const Example& e : kExamples) example = e.group == g ? &e : example;
    if (example) {
      for (size_t i = 0; i < stopCounts.size(); ++i) {
        if (stopCounts[i] == example->stops) {
          std::swap(stopCounts[0], stopCounts[i]);
          break;
        }
      }
    }
    for (size_t i = 0; i < stopCounts.size(); ++i) {
      if (i == 0 && example) {
        table.push_back({&plan, std::vector<Rgb>(example->colours, example->colours + example->stops)});
      } else {
        table.push_back({&plan, makeRecord(rng, plan.kind, plan.scale, stopCounts[i])});
      }
    }
  }
  return table;
}

std::string formatTable(const std::vector<Record>& table) {
  std::string out;
  char line[160];
  out += "// The built-in ramp presets. Generated by tools/make_ramp_presets; do not edit:\n"
         "// change the generator and rebuild the target ramp_preset_source.\n"
         "#include \"imagery/preset_table.h\"\n\n"
         "#include \"platform/fixed_point.h\"\n\n"
         "const PresetGroup kPresetGroups[kPresetGroupCount] = {\n";
  size_t first = 0;
  for (const GroupPlan& plan : kPlans) {
    int count = 0;
    for (int n = 3; n <= kMaxStops; ++n) count += plan.recordsByStops[n];
    std::snprintf(line, sizeof line, "    {%d, %d, %zu, %d},  // %s\n", plan.kind, plan.scale, first, count,
                  plan.label);
    out += line;
    first += static_cast<size_t>(count);
  }
  out += "};\n\nconst RampPreset kRampPresets[kPresetCount] = {\n";
  const GroupPlan* group = nullptr;
  for (const Record& record : table) {
    if (record.plan != group) {
      group = record.plan;
      std::snprintf(line, sizeof line, "    // %s %d\n", group->label, group->scale);
      out += line;
    }
    int n = static_cast<int>(record.levels.size());
    std::snprintf(line, sizeof line, "    {\"%s\", %d, %d, {", group->label, group->scale, n);
    out += line;
    for (int k = 0; k < n; ++k) {
      const Rgb& c = record.levels[k];
      std::snprintf(line, sizeof line, "%s{fp16(%d), fp16(%d), fp16(%d), %d}", k == 0 ? "\n        " : (k % 3 ? ", " : ",\n        "),
                    c.r, c.g, c.b, k * 4096 / (n - 1));
      out += line;
    }
    out += "}},\n";
  }
  out += "};\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_ramp_presets OUTPUT.cpp|-\n", stderr);
    return 2;
  }
  std::string text = formatTable(makeTable());
  std::string path = argv[1];
  FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "make_ramp_presets: cannot write %s\n", path.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), out);
  if (out != stdout && std::fclose(out) != 0) return 1;
  return 0;
}
