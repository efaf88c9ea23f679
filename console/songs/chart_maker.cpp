#include "console/songs/chart_maker.h"

#include <algorithm>
#include <cstdio>

#include "game/ball_patterns.h"
#include "game/ball_schedule.h"

namespace {

// ---------------------------------------------------------------------------
// Analysis

constexpr uint32_t kRate = 44100;
constexpr uint32_t kTicksPerSecond = 10000;

// log2(x + 1) in Fp8 (256 per doubling): the bit length, then the next eight
// bits of the mantissa read as a straight line between the powers of two.
int32_t log2Fp8(uint64_t x) {
  ++x;
  int msb = 63 - __builtin_clzll(x);
  uint64_t mantissa = msb >= 8 ? (x >> (msb - 8)) & 0xFF : (x << (8 - msb)) & 0xFF;
  return msb * 256 + static_cast<int32_t>(mantissa);
}

uint32_t squareRoot(uint64_t x) {
  uint64_t root = 0, bit = uint64_t{1} << 62;
  while (bit > x) bit >>= 2;
  while (bit) {
    if (x >= root + bit) {
      x -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<uint32_t>(root);
}

// Onset strength per frame: how far the log energy of the whole band and of
// its first difference (the highs, where hats and snares stand out) rise
// above the loudest of the three frames before (so that a low note's own
// ripple, slower than a frame, is no attack), both Fp8; frames quieter than an
// RMS of 16 count as silence.
std::vector<int32_t> onsetStrength(const int16_t* stereo, uint32_t frames, std::vector<uint64_t>& energy) {
  constexpr uint32_t kLookBack = 3;
  std::vector<int32_t> strength(frames, 0), logLow(frames, 0), logHigh(frames, 0);
  energy.assign(frames, 0);
  constexpr uint64_t kSilence = uint64_t{kAnalysisHop} * 16 * 16;
  int32_t last = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    uint64_t low = 0, high = 0;
    const int16_t* at = stereo + uint64_t{f} * kAnalysisHop * 2;
    for (uint32_t i = 0; i < kAnalysisHop; ++i) {
      int32_t mono = (at[2 * i] + at[2 * i + 1]) >> 1;
      int32_t step = mono - last;
      last = mono;
      low += static_cast<uint64_t>(static_cast<int64_t>(mono) * mono);
      high += static_cast<uint64_t>(static_cast<int64_t>(step) * step);
    }
    energy[f] = low;
    logLow[f] = log2Fp8(low);
    logHigh[f] = log2Fp8(high);
    if (low <= kSilence || f < kLookBack) continue;
    int32_t recentLow = 0, recentHigh = 0;
    for (uint32_t back = 1; back <= kLookBack; ++back) {
      recentLow = std::max(recentLow, logLow[f - back]);
      recentHigh = std::max(recentHigh, logHigh[f - back]);
    }
    strength[f] = std::max(0, logLow[f] - recentLow) + std::max(0, logHigh[f] - recentHigh);
  }
  return strength;
}

// Peaks of the strength above twice its mean over the second around them,
// the strongest within 50 ms.
std::vector<uint32_t> pickOnsets(const std::vector<int32_t>& strength) {
  constexpr int32_t kHalfWindow = 50;  // frames
  constexpr int32_t kApart = 5;
  constexpr int64_t kFloorFp8 = 96;    // a rise of three eighths of a doubling
  int32_t n = static_cast<int32_t>(strength.size());
  std::vector<int64_t> prefix(strength.size() + 1, 0);
  for (int32_t f = 0; f < n; ++f) prefix[f + 1] = prefix[f] + strength[f];
  std::vector<uint32_t> onsets;
  for (int32_t f = 0; f < n; ++f) {
    int32_t from = std::max(0, f - kHalfWindow), to = std::min(n, f + kHalfWindow + 1);
    int64_t mean = (prefix[to] - prefix[from]) / (to - from);
    if (strength[f] <= std::max(kFloorFp8, 2 * mean)) continue;
    bool peak = true;
    for (int32_t g = std::max(0, f - kApart); g < std::min(n, f + kApart + 1) && peak; ++g) {
      if (strength[g] > strength[f] || (strength[g] == strength[f] && g < f)) peak = false;
    }
    if (peak) onsets.push_back(static_cast<uint32_t>(f));
  }
  return onsets;
}

// The beat period: the lag (40 to 240 beats a minute) whose autocorrelation of
// the strength is largest, leaning towards 120 beats a minute.
uint32_t beatPeriod(const std::vector<int32_t>& strength) {
  constexpr uint32_t kShortest = 25, kLongest = 150, kFavoured = 50;
  uint32_t best = kFavoured;
  uint64_t bestScore = 0;
  for (uint32_t lag = kShortest; lag <= kLongest && lag < strength.size(); ++lag) {
    uint64_t sum = 0;
    for (size_t f = lag; f < strength.size(); ++f)
      sum += static_cast<uint64_t>(strength[f]) * static_cast<uint64_t>(strength[f - lag]);
    uint32_t distance = lag > kFavoured ? lag - kFavoured : kFavoured - lag;
    uint64_t weight = distance * 16 >= 896 ? 128 : 1024 - distance * 16;
    uint64_t score = sum / 1024 * weight;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// The beats by dynamic programming: each beat takes the best earlier beat
// between half and twice the period before it, less a penalty that grows
// with the square of the step's distance from the period.
std::vector<uint32_t> trackBeats(const std::vector<int32_t>& strength, uint32_t period) {
  int32_t n = static_cast<int32_t>(strength.size());
  std::vector<uint32_t> beats;
  if (n == 0) return beats;
  int64_t total = 0;
  for (int32_t s : strength) total += s;
  int64_t penaltyScale = 50 * (total / n + 1);
  int32_t p = static_cast<int32_t>(period);
  std::vector<int64_t> penalty(2 * p + 1, 0);
  for (int32_t d = p / 2; d <= 2 * p; ++d) {
    int64_t off = d - p;
    penalty[d] = penaltyScale * off * off / (int64_t{p} * p);
  }
  std::vector<int64_t> score(n);
  std::vector<int32_t> from(n, -1);
  for (int32_t f = 0; f < n; ++f) {
    int64_t best = 0;
    int32_t bestFrom = -1;
    for (int32_t d = p / 2; d <= 2 * p && d <= f; ++d) {
      int64_t candidate = score[f - d] - penalty[d];
      if (bestFrom < 0 || candidate > best) {
        best = candidate;
        bestFrom = f - d;
      }
    }
    score[f] = strength[f] + (bestFrom < 0 ? 0 : std::max<int64_t>(best, 0));
    from[f] = best > 0 ? bestFrom : -1;
  }
  int32_t at = std::max(0, n - p);
  for (int32_t f = at; f < n; ++f) {
    if (score[f] > score[at]) at = f;
  }
  for (int32_t f = at; f >= 0; f = from[f]) beats.push_back(static_cast<uint32_t>(f));
  std::reverse(beats.begin(), beats.end());
  // Before the first beat the chain found, the grid goes on at the period.
  std::vector<uint32_t> lead;
  for (int64_t f = beats.empty() ? -1 : static_cast<int64_t>(beats.front()) - p; f >= 0; f -= p)
    lead.push_back(static_cast<uint32_t>(f));
  std::reverse(lead.begin(), lead.end());
  lead.insert(lead.end(), beats.begin(), beats.end());
  return lead;
}

// ---------------------------------------------------------------------------
// The vocabulary: the built-in table's lines, block by block

struct Entry {
  int32_t a, b, c, d;
  char colour;
};
using Shape = std::vector<Entry>;

struct Block {
  std::string name;
  std::vector<Shape> shapes;
};

constexpr int32_t kLeastApproachPx = 30;

bool readEntry(const char*& p, Entry& entry) {
  int consumed = 0;
  if (std::sscanf(p, "(%d,%d,%d,%d,%c)%n", &entry.a, &entry.b, &entry.c, &entry.d, &entry.colour, &consumed) != 5 ||
      consumed == 0)
    return false;
  p += consumed;
  return true;
}

// A column of red balls that arrive together leaves the bar a way through:
// a gap as wide as the built-in walls' (80 px between centres, or between a
// centre and the view's edge).
constexpr int32_t kPassableGapPx = 80;
constexpr size_t kWallReds = 5;

bool passable(const Shape& shape) {
  std::vector<int32_t> ys;
  for (const Entry& e : shape) {
    if (e.colour == 'R') ys.push_back(120 - e.b);
  }
  if (ys.size() < kWallReds) return true;
  ys.push_back(0);
  ys.push_back(240);
  std::sort(ys.begin(), ys.end());
  for (size_t i = 1; i < ys.size(); ++i) {
    if (ys[i] - ys[i - 1] >= kPassableGapPx) return true;
  }
  return false;
}

const std::vector<Block>& builtInBlocks() {
  static const std::vector<Block> blocks = [] {
    std::vector<Block> list;
    for (const char* line : ballPatternLines) {
      if (line[0] == '#') {
        list.push_back({line + 1, {}});
        continue;
      }
      Shape shape;
      Entry entry;
      for (const char* p = line; readEntry(p, entry);) {
        // Balls that move left and enter right of the bar's side; the few
        // that appear inside it already (some of "yow") have no arrival.
        if (entry.c > 0 && entry.a < kEntryXPx - kArrivalXPx - kLeastApproachPx) shape.push_back(entry);
      }
      if (!shape.empty() && !list.empty() && passable(shape)) list.back().shapes.push_back(shape);
    }
    return list;
  }();
  return blocks;
}

// Ticks from a ball's entry to its arrival at the bar's side.
int64_t travelTicks(int32_t a, int32_t speedX) {
  return (int64_t{kEntryXPx - kArrivalXPx - a} * 65536 + speedX / 2) / speedX;
}

// ---------------------------------------------------------------------------
// Placement

// Blocks by how many balls a minute they bring in the built-in round: the
// sparse ones serve the quieter sections, the dense ones the louder.
const char* const kSparseBlocks[] = {"checker1", "slant4", "line", "updown", "random", "simple"};
const char* const kDenseBlocks[] = {"arrow", "checker2", "slant5", "fast", "yow", "walls", "pat1"};

constexpr int64_t kSlotTicks = kBallLineSpacing;
constexpr int64_t kIntroTicks = 160000;      // the opening block, at a rising density
constexpr int64_t kFinaleTicks = 140000;     // the closing block
constexpr int64_t kSectionTicks = 160000;    // a block between them lasts about this long
constexpr int64_t kFirstArrival = 30000;     // no ball reaches the bar before 3 s
constexpr int64_t kBallsPerMinute = 234;     // the built-in round's
constexpr int64_t kRedClearance = 1500;      // reds of two formations arrive this far apart
constexpr int64_t kLastArrival = 5000;      // and none in the round's last half second
constexpr int64_t kOwedTicks = 30000;       // balls owed are carried at most this long

class Planner {
 public:
  Planner(const TrackAnalysis& analysis, int64_t roundTicks)
      : analysis_(analysis), roundTicks_(roundTicks), lines_(static_cast<size_t>(roundTicks / kSlotTicks + 2)) {
    for (uint32_t f : analysis.beats) events_.push_back(roundTime(f));
    for (uint32_t f : analysis.onsets) events_.push_back(roundTime(f));
    std::sort(events_.begin(), events_.end());
  }

  // The balls' clock (playTime) when an analysis frame's sound is heard. All
  // of the planner's times are on this clock.
  static int64_t roundTime(uint32_t frame) {
    int64_t heard = (int64_t{frame} * kAnalysisHop + kAnalysisHop / 2) * kTicksPerSecond / kRate + kMusicDelayTicks;
    return heard * kBallClockPerMille / 1000;
  }

  void run() {
    const std::vector<Block>& blocks = builtInBlocks();
    plan(blocks);
    int64_t budget = 0;  // balls owed, times 60 * kTicksPerSecond
    int64_t previous = 0;
    size_t section = 0;
    for (uint32_t frame : analysis_.beats) {
      int64_t beat = roundTime(frame);
      if (beat < kFirstArrival || beat > roundTicks_ - kLastArrival) continue;
      while (section + 1 < sections_.size() && sections_[section + 1].start <= beat) ++section;
      Section& s = sections_[section];
      if (s.block->shapes.empty()) continue;
      int64_t r = rate(frame, beat);
      budget += r * (beat - std::max(previous, kFirstArrival - 10000));
      previous = beat;
      const Shape& shape = s.block->shapes[s.next % s.block->shapes.size()];
      int64_t cost = static_cast<int64_t>(shape.size()) * 60 * kTicksPerSecond;
      // What a formation that found no room leaves owed is not carried past
      // a few seconds: it would crowd a quieter passage later.
      budget = std::min(budget, cost + r * kOwedTicks);
      // The rate averages at most the built-in round's (loudness against its
      // own mean): 7,020 balls in 30 minutes, so the schedule's limit is a
      // guard only.
      if (budget < cost || balls_ + shape.size() > static_cast<size_t>(kMaxBalls)) continue;
      if (place(balancedColours(shape), beat, s.named ? "" : s.block->name)) {
        s.named = true;
        budget -= cost;
        ++s.next;
      }
    }
  }

  std::string text() const {
    std::string out;
    for (const std::string& line : lines_) {
      out += line;
      out += '\n';
    }
    return out;
  }
  uint32_t balls() const { return balls_; }

 private:
  // The built-in round's red share stays between 44% and 50% minute by
  // minute: a formation swaps its colours when the chart strays outside
  // 45..49%, if that helps and leaves any wall passable.
  Shape balancedColours(const Shape& shape) const {
    size_t reds = 0;
    for (const Entry& e : shape) reds += e.colour == 'R';
    size_t greens = shape.size() - reds;
    bool tooFewReds = redsPlaced_ * 100 < uint64_t{balls_} * 45 && greens > reds;
    bool tooManyReds = redsPlaced_ * 100 > uint64_t{balls_} * 49 && reds > greens;
    if (!tooFewReds && !tooManyReds) return shape;
    Shape swapped = shape;
    for (Entry& e : swapped) e.colour = e.colour == 'R' ? 'G' : 'R';
    return passable(swapped) ? swapped : shape;
  }

  struct Section {
    int64_t start;
    const Block* block;
    size_t next = 0;
    bool named = false;
  };

  const Block* find(const std::vector<Block>& blocks, const std::string& name) {
    for (const Block& b : blocks) {
      if (b.name == name) return &b;
    }
    return &blocks.front();
  }

  uint32_t loudnessAt(int64_t tick) const {
    int64_t heard = tick * 1000 / kBallClockPerMille;
    int64_t frame = (heard - kMusicDelayTicks) * kRate / kTicksPerSecond / kAnalysisHop;
    if (analysis_.loudness.empty()) return 0;
    frame = std::clamp<int64_t>(frame, 0, static_cast<int64_t>(analysis_.loudness.size()) - 1);
    return analysis_.loudness[static_cast<size_t>(frame)];
  }

  // The intro, the middle in sections of about kSectionTicks and the finale.
  // The louder middle sections (as many as the dense blocks' share of the
  // middle blocks) take the dense blocks in turn, the others the sparse ones:
  // a track of four minutes or more uses every block.
  void plan(const std::vector<Block>& blocks) {
    sections_.push_back({0, find(blocks, "intro")});
    int64_t finale = std::max(kIntroTicks, roundTicks_ - kFinaleTicks);
    int64_t middle = finale - kIntroTicks;
    size_t count = middle > 0 ? static_cast<size_t>(std::max<int64_t>(1, (middle + kSectionTicks / 2) / kSectionTicks)) : 0;
    struct Loudness {
      uint64_t mean;
      size_t index;
    };
    std::vector<Loudness> byLoudness;
    for (size_t i = 0; i < count; ++i) {
      uint64_t sum = 0, samples = 0;
      for (int64_t t = start(i, count, middle); t < start(i + 1, count, middle); t += kSlotTicks, ++samples)
        sum += loudnessAt(t);
      byLoudness.push_back({samples ? sum / samples : 0, i});
    }
    // Loudest first; equal ones in time order, so the order is the same everywhere.
    std::sort(byLoudness.begin(), byLoudness.end(), [](const Loudness& x, const Loudness& y) {
      return x.mean != y.mean ? x.mean > y.mean : x.index < y.index;
    });
    constexpr size_t kDense = std::size(kDenseBlocks), kSparse = std::size(kSparseBlocks);
    std::vector<bool> loud(count, false);
    for (size_t i = 0; i < (count * kDense + (kDense + kSparse) / 2) / (kDense + kSparse); ++i)
      loud[byLoudness[i].index] = true;
    size_t sparse = 0, dense = 0;
    for (size_t i = 0; i < count; ++i) {
      const char* name = loud[i] ? kDenseBlocks[dense++ % kDense] : kSparseBlocks[sparse++ % kSparse];
      sections_.push_back({start(i, count, middle), find(blocks, name)});
    }
    sections_.push_back({finale, find(blocks, "finale")});
  }

  static int64_t start(size_t section, size_t count, int64_t middle) {
    return kIntroTicks + middle * static_cast<int64_t>(section) / static_cast<int64_t>(count);
  }

  // Balls a minute, times kTicksPerSecond, at a beat: the built-in round's
  // rate scaled by the loudness against the track's mean (at most twice),
  // rising from 40% over the intro.
  int64_t rate(uint32_t frame, int64_t beat) const {
    int64_t mean = std::max<uint32_t>(analysis_.meanLoudness, 1);
    int64_t loud = std::min<int64_t>(analysis_.loudness[std::min<size_t>(frame, analysis_.loudness.size() - 1)],
                                     2 * mean);
    int64_t r = kBallsPerMinute * loud / mean;
    if (beat < kIntroTicks) r = r * (40 + 60 * beat / kIntroTicks) / 100;
    return r;
  }

  int64_t nearestEvent(int64_t tick) const {
    auto at = std::lower_bound(events_.begin(), events_.end(), tick);
    int64_t best = at == events_.end() ? tick + (1 << 30) : *at;
    if (at != events_.begin() && tick - *(at - 1) < best - tick) best = *(at - 1);
    return best;
  }

  bool redsClear(const std::vector<int64_t>& arrivals) const {
    for (int64_t t : arrivals) {
      auto at = std::lower_bound(reds_.begin(), reds_.end(), t - kRedClearance);
      if (at != reds_.end() && *at <= t + kRedClearance) return false;
    }
    return true;
  }

  // The shape's earliest ball arrives on the beat; each of its balls is then
  // moved (its a) to the beat or onset nearest its own arrival. The shape
  // takes a free slot, up to two earlier than its own.
  bool place(const Shape& shape, int64_t beat, const std::string& name) {
    int64_t first = INT64_MAX;
    for (const Entry& e : shape) first = std::min(first, travelTicks(e.a, e.c));
    int64_t ideal = (beat - first) / kSlotTicks;
    for (int64_t slot = ideal; slot >= ideal - 2 && slot >= 1; --slot) {
      if (slot >= static_cast<int64_t>(lines_.size()) || !lines_[slot].empty()) continue;
      int64_t start = slot * kSlotTicks;
      int64_t shift = beat - first - start;  // every ball later by this much first
      std::string line = name.empty() ? "" : "#" + name + " ";
      std::vector<int64_t> redArrivals;
      for (const Entry& e : shape) {
        int64_t arrival = nearestEvent(start + travelTicks(e.a, e.c) + shift);
        int64_t travel = arrival - start;
        int32_t a = kEntryXPx - kArrivalXPx - static_cast<int32_t>((travel * e.c + 32768) / 65536);
        char entry[64];
        std::snprintf(entry, sizeof entry, "(%d,%d,%d,%d,%c)", a, e.b, e.c, e.d, e.colour);
        line += entry;
        if (e.colour == 'R') redArrivals.push_back(arrival);
      }
      if (line.size() > kSongLineLimit || !redsClear(redArrivals)) return false;
      lines_[slot] = line;
      for (int64_t t : redArrivals) reds_.insert(std::upper_bound(reds_.begin(), reds_.end(), t), t);
      balls_ += static_cast<uint32_t>(shape.size());
      redsPlaced_ += redArrivals.size();
      return true;
    }
    return false;
  }

  static constexpr size_t kSongLineLimit = 999;

  const TrackAnalysis& analysis_;
  int64_t roundTicks_;
  std::vector<std::string> lines_;
  std::vector<int64_t> events_;
  std::vector<int64_t> reds_;  // arrival ticks of the red balls placed, in order
  std::vector<Section> sections_;
  uint32_t balls_ = 0;
  uint64_t redsPlaced_ = 0;
};

}  // namespace

TrackAnalysis analyseTrack(const int16_t* stereo, uint64_t sampleFrames) {
  TrackAnalysis analysis;
  analysis.frames = static_cast<uint32_t>(sampleFrames / kAnalysisHop);
  std::vector<uint64_t> energy;
  std::vector<int32_t> strength = onsetStrength(stereo, analysis.frames, energy);
  analysis.onsets = pickOnsets(strength);
  analysis.beatPeriod = beatPeriod(strength);
  analysis.beats = trackBeats(strength, analysis.beatPeriod);
  // Loudness: each frame's RMS, averaged over the 2 s around it.
  constexpr uint32_t kHalfWindow = 100;
  std::vector<uint64_t> prefix(analysis.frames + 1, 0);
  for (uint32_t f = 0; f < analysis.frames; ++f) prefix[f + 1] = prefix[f] + squareRoot(energy[f] / kAnalysisHop);
  analysis.loudness.resize(analysis.frames);
  for (uint32_t f = 0; f < analysis.frames; ++f) {
    uint32_t from = f > kHalfWindow ? f - kHalfWindow : 0, to = std::min(analysis.frames, f + kHalfWindow + 1);
    analysis.loudness[f] = static_cast<uint32_t>((prefix[to] - prefix[from]) / (to - from));
  }
  analysis.meanLoudness = analysis.frames ? static_cast<uint32_t>(prefix[analysis.frames] / analysis.frames) : 0;
  return analysis;
}

Chart makeChart(const TrackAnalysis& analysis, uint64_t sampleFrames) {
  Chart chart;
  chart.roundTicks = static_cast<uint32_t>(sampleFrames * kTicksPerSecond / kRate);
  Planner planner(analysis, int64_t{chart.roundTicks} * kBallClockPerMille / 1000);
  planner.run();
  chart.text = planner.text();
  chart.balls = planner.balls();
  return chart;
}
