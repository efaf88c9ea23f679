// Renders a test track with known beats, onsets and loudness for the song
// maker's measures: drums, a bass and a pad at a steady tempo, in sections of
// eight bars whose level is drawn from a seeded sequence (now and then a quiet
// break of pad alone). Writes a 16-bit WAV and a text file of what it placed:
//
//   make_test_track BPM SECONDS SEED OUT.wav OUT.txt
//
// OUT.txt holds "beat SECONDS", "onset SECONDS" and "level SECTION_START GAIN"
// lines. Everything is computed from + - * / in double precision with the same
// sine as tools/make_music, so every machine renders the same samples.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

double sineTurns(double turns) {
  double t = turns - std::floor(turns);
  if (t >= 0.5) return -sineTurns(t - 0.5);
  if (t > 0.25) t = 0.5 - t;
  static constexpr double kInverse[9] = {1.0 / 6, 1.0 / 20, 1.0 / 42, 1.0 / 72, 1.0 / 110,
                                         1.0 / 156, 1.0 / 210, 1.0 / 272, 1.0 / 342};
  double x = 2 * kPi * t, x2 = x * x, term = x, sum = x;
  for (double inverse : kInverse) {
    term *= -x2 * inverse;
    sum += term;
  }
  return sum;
}

struct Noise {
  uint32_t state;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// The decay of a hit: falls by 1/e every `seconds`, by a product per sample.
struct Decay {
  double level = 0, factor = 1;
  void start(double peak, double seconds) {
    level = peak;
    factor = 1 - 1 / (seconds * kRate);
  }
  double next() {
    double v = level;
    level *= factor;
    return v;
  }
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_test_track BPM SECONDS SEED OUT.wav OUT.txt\n");
    return 2;
  }
  double bpm = std::atof(argv[1]);
  double seconds = std::atof(argv[2]);
  uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (bpm < 40 || bpm > 240 || seconds < 10 || seconds > 1800) {
    std::fprintf(stderr, "make_test_track: BPM 40..240, SECONDS 10..1800\n");
    return 2;
  }
  int64_t frames = static_cast<int64_t>(seconds * kRate);
  double beatFrames = 60.0 * kRate / bpm;
  Noise random{seed * 2654435761u + 1};
  Noise hiss{seed + 77};

  // Section levels: eight bars each; the first one gentle, a break now and then.
  const double kLevels[] = {0.10, 0.22, 0.4, 0.65, 1.0};
  int64_t sectionFrames = static_cast<int64_t>(32 * beatFrames);
  std::vector<double> gains;
  std::vector<bool> breaks;
  for (int64_t at = 0; at < frames; at += sectionFrames) {
    uint32_t draw = static_cast<uint32_t>((random.next() + 1) * 1000);
    bool quiet = gains.size() > 1 && draw % 7 == 0;
    gains.push_back(gains.empty() ? 0.22 : kLevels[draw % 5]);
    breaks.push_back(quiet);
  }

  std::FILE* text = std::fopen(argv[5], "w");
  if (!text) return 1;
  for (size_t s = 0; s < gains.size(); ++s)
    std::fprintf(text, "level %.6f %.3f%s\n", static_cast<double>(s * sectionFrames) / kRate, gains[s],
                 breaks[s] ? " break" : "");

  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  Decay kick, snare, hat, bass;
  double kickPhase = 0, bassPhase = 0, padPhase[3] = {0, 0, 0}, bassHz = 55;
  double hatLast = 0, snareLow = 0;
  const double kBassNotes[] = {55.0, 55.0, 65.41, 49.0};
  const double kPadHz[3] = {220.0, 277.18, 329.63};
  int64_t nextEighth = 0, kickAge = kRate;
  int eighth = 0;
  for (int64_t n = 0; n < frames; ++n) {
    size_t section = static_cast<size_t>(n / sectionFrames);
    double gain = gains[section];
    bool quiet = breaks[section];
    if (n == nextEighth) {
      double t = static_cast<double>(n) / kRate;
      bool onBeat = eighth % 2 == 0;
      int beatInBar = (eighth / 2) % 4;
      if (onBeat) std::fprintf(text, "beat %.6f\n", t);  // the beat goes on through a break
      if (!quiet) {
        if (onBeat) {
          kick.start(0.9, 0.12);
          kickPhase = 0;
          kickAge = 0;
          bass.start(0.35, 0.25);
          bassHz = kBassNotes[(eighth / 8) % 4];
          if (beatInBar == 1 || beatInBar == 3) snare.start(0.5, 0.09);
        } else {
          hat.start(0.25, 0.025);
          std::fprintf(text, "onset %.6f\n", t);
        }
      }
      ++eighth;
      nextEighth = static_cast<int64_t>(std::floor(eighth * beatFrames / 2 + 0.5));
    }
    // The kick falls from 150 Hz to 45 Hz over its first 50 ms.
    double age = static_cast<double>(kickAge++) / kRate;
    double kickHz = 45 + 105 * (age < 0.05 ? 1 - age / 0.05 : 0);
    kickPhase += kickHz / kRate;
    double k = kick.next() * sineTurns(kickPhase);
    double noise = hiss.next();
    snareLow += 0.3 * (noise - snareLow);
    double sn = snare.next() * (noise - 0.5 * snareLow);
    double high = noise - hatLast;
    hatLast = noise;
    double h = hat.next() * high * 0.5;
    bassPhase += bassHz / kRate;
    double b = bass.next() * (2 * (bassPhase - std::floor(bassPhase)) - 1) * 0.6;
    double pad = 0;
    for (int i = 0; i < 3; ++i) {
      padPhase[i] += kPadHz[i] / kRate;
      pad += sineTurns(padPhase[i]) * 0.04;
    }
    double left = gain * (k + sn * 0.8 + h * 0.6 + b) + pad * (quiet ? 0.5 : 1);
    double right = gain * (k + sn + h + b * 0.8) + pad * (quiet ? 0.5 : 1);
    auto clip = [](double v) { return static_cast<int16_t>(std::lround(std::fmax(-1, std::fmin(1, v)) * 32000)); };
    pcm[2 * n] = clip(left);
    pcm[2 * n + 1] = clip(right);
  }
  std::fclose(text);

  std::vector<uint8_t> wav;
  uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  for (char c : std::string("RIFF")) wav.push_back(static_cast<uint8_t>(c));
  put32(wav, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  put32(wav, 16);
  put16(wav, 1);
  put16(wav, 2);
  put32(wav, kRate);
  put32(wav, kRate * 4);
  put16(wav, 4);
  put16(wav, 16);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  put32(wav, dataBytes);
  for (int16_t s : pcm) put16(wav, static_cast<uint16_t>(s));
  std::FILE* out = std::fopen(argv[4], "wb");
  if (!out || std::fwrite(wav.data(), 1, wav.size(), out) != wav.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "make_test_track: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
