// Renders the game's music: 245.85 s of 44,100 Hz stereo, written as a 16-bit
// WAV file, with an optional CRC-32 of its samples for the reproduction check.
//
//   make_music OUT.wav [CRC_FILE]
//
// An original piece at 125 beats a minute in F major: drums, a funk bass,
// chord stabs and pads, and a lead, in sections that turn roughly where the
// ball formations of a round turn (a bar is 1.92 s). Everything is computed
// here from + - * / and square roots in double precision, with our own sine
// and exponential, so every machine renders the same samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Time

constexpr int kRate = 44100;
constexpr int64_t kStepFrames = 5292;             // a sixteenth at 125 bpm: 0.12 s
constexpr int64_t kBarFrames = 16 * kStepFrames;  // 1.92 s
constexpr int kBars = 128;                        // 245.76 s, then the last chord's tail
constexpr int64_t kTotalFrames = 10841985;        // 245.85 s, the round's length
constexpr int64_t kSwingFrames = 420;             // every second sixteenth comes late
static_assert(kBars * kBarFrames <= kTotalFrames);

int64_t stepFrame(int bar, int step) {
  return bar * kBarFrames + step * kStepFrames + (step % 2 ? kSwingFrames : 0);
}

// ---------------------------------------------------------------------------
// Arithmetic that gives the same bits everywhere

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn10 = 2.30258509299404568402;

// sin(2 pi turns).
double sineTurns(double turns) {
  double t = turns - std::floor(turns);       // [0, 1)
  if (t >= 0.5) return -sineTurns(t - 0.5);   // odd half
  if (t > 0.25) t = 0.5 - t;                  // symmetric quarter
  // Taylor series to x^19: 1/((2n)(2n+1)) for n = 1..9.
  static constexpr double kInverse[9] = {1.0 / 6, 1.0 / 20, 1.0 / 42, 1.0 / 72, 1.0 / 110,
                                         1.0 / 156, 1.0 / 210, 1.0 / 272, 1.0 / 342};
  double x = 2 * kPi * t, x2 = x * x;  // |x| <= pi/2
  double term = x, sum = x;
  for (double inverse : kInverse) {
    term *= -x2 * inverse;
    sum += term;
  }
  return sum;
}

double expDet(double x) {
  double k = std::floor(x / kLn2 + 0.5);
  double r = x - k * kLn2;  // |r| <= ln2 / 2
  double term = 1, sum = 1;
  for (int n = 1; n <= 16; ++n) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

double midiHz(double note) { return 440.0 * expDet((note - 69) / 12 * kLn2); }

// Per-sample factor of a decay that falls to 1/e in `seconds`.
double decayFactor(double seconds) { return expDet(-1.0 / (seconds * kRate)); }

// A soft limit that is almost straight below 0.5 and never passes 1.
double softClip(double x) {
  if (x > 3) return 1;
  if (x < -3) return -1;
  return x * (27 + x * x) / (27 + 9 * x * x);
}

struct Noise {
  uint32_t state;
  double next() {  // xorshift32, in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Band-limited sawtooth and pulse (the step's corners rounded off).
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

double saw(double phase, double dt) { return 2 * phase - 1 - polyBlep(phase, dt); }

double pulse(double phase, double dt, double duty) {
  double shifted = phase + duty;
  if (shifted >= 1) shifted -= 1;
  return saw(phase, dt) - saw(shifted, dt);
}

// Two-pole state-variable filter (trapezoidal), tuned every few samples.
struct Filter {
  double g = 0, k = 1, s1 = 0, s2 = 0;
  double low = 0, band = 0, high = 0;
  void tune(double hz, double resonance) {  // resonance 0..0.95
    double turns = std::min(hz, 18000.0) / kRate / 2;
    g = sineTurns(turns) / sineTurns(turns + 0.25);  // tan(pi f / rate)
    k = 2 - 2 * resonance;
  }
  void run(double in) {
    double h = (in - (k + g) * s1 - s2) / (1 + g * (g + k));
    double b = g * h + s1;
    double l = g * b + s2;
    s1 = g * h + b;
    s2 = g * b + l;
    low = l;
    band = b;
    high = h;
  }
};

// ---------------------------------------------------------------------------
// Notes and voices

enum class Sound { Kick, Snare, Clap, Hat, OpenHat, Crash, Riser, Bass, Stab, Pad, Lead, Pluck };

struct Note {
  int64_t start;   // frame
  int64_t length;  // frames the key is held
  Sound sound;
  double pitch;    // MIDI note number
  double velocity; // 0..1
  double pan;      // -1 left .. 1 right
};

struct Send {
  double reverb;
  double delay;
};

Send sendsOf(Sound s) {
  switch (s) {
    case Sound::Snare: return {0.18, 0};
    case Sound::Clap: return {0.30, 0};
    case Sound::Crash: return {0.25, 0};
    case Sound::Riser: return {0.30, 0.2};
    case Sound::Stab: return {0.12, 0.10};
    case Sound::Pad: return {0.35, 0};
    case Sound::Lead: return {0.15, 0.28};
    case Sound::Pluck: return {0.10, 0.30};
    default: return {0, 0};
  }
}

double levelOf(Sound s) {
  switch (s) {
    case Sound::Kick: return 0.85;
    case Sound::Snare: return 0.45;
    case Sound::Clap: return 0.40;
    case Sound::Hat: return 0.30;
    case Sound::OpenHat: return 0.22;
    case Sound::Crash: return 0.16;
    case Sound::Riser: return 0.10;
    case Sound::Bass: return 0.42;
    case Sound::Stab: return 0.10;
    case Sound::Pad: return 0.07;
    case Sound::Lead: return 0.20;
    case Sound::Pluck: return 0.16;
  }
  return 0;
}

constexpr int kRetune = 16;  // filters are retuned every this many samples

struct Voice {
  Note note;
  int64_t age = 0;  // frames since the start
  double hz = 0;    // the note's frequency
  double gainLeft = 0, gainRight = 0;
  Send send = {0, 0};
  double phase[3] = {0, 0, 0};
  double level = 0;  // the attack-sustain-release envelope
  double env = 1, env2 = 1, pitchEnv = 1;
  double fall = 1, fall2 = 1, fallPitch = 1;
  Filter filter;
  Noise noise{0};
  bool done = false;

  explicit Voice(const Note& n) : note(n) {
    hz = midiHz(n.pitch);
    // Constant power: cos and sin of a quarter turn spread over the pan.
    double turns = (n.pan + 1) / 8;
    double loudness = n.velocity * levelOf(n.sound);
    gainLeft = loudness * sineTurns(turns + 0.25);
    gainRight = loudness * sineTurns(turns);
    send = sendsOf(n.sound);
    send.reverb *= loudness;
    send.delay *= loudness;
    noise.state = 0x9E3779B9u ^ static_cast<uint32_t>(n.start * 2654435761u) ^ static_cast<uint32_t>(n.pitch * 977);
    if (noise.state == 0) noise.state = 1;
    switch (n.sound) {
      case Sound::Kick: env = 1; fall = decayFactor(0.20); fallPitch = decayFactor(0.035); break;
      case Sound::Snare: env = 1; env2 = 1; fall = decayFactor(0.055); fall2 = decayFactor(0.13); break;
      case Sound::Clap: env = 1; fall = decayFactor(0.11); break;
      case Sound::Hat: env = 1; fall = decayFactor(0.028); break;
      case Sound::OpenHat: env = 1; fall = decayFactor(0.20); break;
      case Sound::Crash: env = 1; fall = decayFactor(0.9); break;
      case Sound::Pluck: env = 1; fall = decayFactor(0.16); env2 = 1; fall2 = decayFactor(0.05); break;
      case Sound::Stab: env = 1; env2 = 1; fall2 = decayFactor(0.10); fall = decayFactor(0.22); break;
      case Sound::Bass: env2 = 1; fall2 = decayFactor(0.09); break;
      case Sound::Lead: env2 = 1; fall2 = decayFactor(0.35); break;
      default: break;
    }
  }

  double seconds() const { return static_cast<double>(age) / kRate; }
  bool held() const { return age < note.length; }

  // Attack-sustain-release envelope with a straight attack and a falling release.
  double asr(double attack, double release) {
    if (held()) {
      double a = seconds() / attack;
      level = a < 1 ? a : 1;
    } else {
      level *= decayFactorCached(release);
      if (level < 1e-4) done = true;
    }
    return level;
  }
  double releaseFactor = 0, releaseSeconds = -1;
  double decayFactorCached(double s) {
    if (s != releaseSeconds) {
      releaseSeconds = s;
      releaseFactor = decayFactor(s);
    }
    return releaseFactor;
  }

  double oscillatorStep(int i, double frequency) {
    double dt = frequency / kRate;
    double p = phase[i];
    phase[i] += dt;
    if (phase[i] >= 1) phase[i] -= 1;
    return p;
  }

  // The next sample of the voice, before its level and pan.
  double sample() {
    const double v = note.velocity;
    double out = 0;
    switch (note.sound) {
      case Sound::Kick: {
        double body = sineTurns(oscillatorStep(0, 44 + 120 * pitchEnv)) * env;
        pitchEnv *= fallPitch;
        double click = age < 120 ? noise.next() * (1 - age / 120.0) * 0.25 : 0;
        env *= fall;
        out = softClip(1.4 * body) + click;
        if (env < 1e-4) done = true;
        break;
      }
      case Sound::Snare: {
        if (age % kRetune == 0) filter.tune(3200, 0.2);
        filter.run(noise.next());
        double tone = sineTurns(oscillatorStep(0, 185 - 25 * (1 - env))) * env;
        out = 0.5 * tone + 1.1 * (filter.band + 0.7 * filter.high) * env2;
        env *= fall;
        env2 *= fall2;
        if (env2 < 1e-4) done = true;
        break;
      }
      case Sound::Clap: {
        if (age % kRetune == 0) filter.tune(1400, 0.45);
        filter.run(noise.next());
        // Three quick hands, then the room.
        int64_t burst = age / 400;
        double hand = burst < 3 ? 1 - static_cast<double>(age % 400) / 400 : 0;
        double tail = age >= 1200 ? env : 0;
        if (age >= 1200) env *= fall;
        out = 1.6 * filter.band * std::max(hand, tail);
        if (age > 1200 && env < 1e-4) done = true;
        break;
      }
      case Sound::Hat:
      case Sound::OpenHat:
      case Sound::Crash: {
        if (age % kRetune == 0) filter.tune(note.sound == Sound::Crash ? 5200 : 7600, 0.1);
        filter.run(noise.next());
        out = filter.high * env;
        env *= fall;
        if (env < 1e-4) done = true;
        break;
      }
      case Sound::Riser: {  // noise swept upwards over the held length
        double progress = std::min(1.0, static_cast<double>(age) / note.length);
        if (age % kRetune == 0) filter.tune(300 + 6000 * progress * progress, 0.6);
        filter.run(noise.next());
        out = filter.band * progress * asr(0.01, 0.05);
        break;
      }
      case Sound::Bass: {
        double p = oscillatorStep(0, hz);
        double sub = sineTurns(oscillatorStep(1, hz / 2));
        if (age % kRetune == 0) filter.tune(140 + 1700 * v * env2, 0.55);
        env2 *= fall2;
        filter.run(saw(p, hz / kRate));
        out = softClip(1.6 * filter.low + 0.55 * sub) * asr(0.004, 0.03);
        break;
      }
      case Sound::Stab:
      case Sound::Pad: {
        bool pad = note.sound == Sound::Pad;
        double detune = pad ? 1.0046 : 1.0035;  // about 8 and 6 cents
        double a = saw(oscillatorStep(0, hz * detune), hz * detune / kRate);
        double b = saw(oscillatorStep(1, hz / detune), hz / detune / kRate);
        if (age % kRetune == 0) {
          double lfo = sineTurns(seconds() * 0.23 + note.pitch * 0.05);
          filter.tune(pad ? 1400 + 600 * lfo : 900 + 5200 * env2, pad ? 0.25 : 0.35);
        }
        env2 *= fall2;
        filter.run(a + b);
        if (pad) {
          out = filter.low * asr(0.35, 0.7);
        } else {
          double shape = asr(0.002, 0.06) * (0.35 + 0.65 * env);
          env *= fall;  // env is the held level here; the stab fades while held
          out = filter.low * shape;
        }
        break;
      }
      case Sound::Lead: {
        double vibrato = seconds() > 0.18 ? 0.0035 * sineTurns(seconds() * 5.5) : 0;
        double f = hz * (1 + vibrato);
        double p = oscillatorStep(0, f);
        double x = 0.6 * pulse(p, f / kRate, 0.3) + 0.4 * saw(p, f / kRate);
        if (age % kRetune == 0) filter.tune(2600 + 4000 * env2, 0.3);
        env2 *= fall2;
        filter.run(x);
        out = filter.low * asr(0.006, 0.09);
        break;
      }
      case Sound::Pluck: {
        double p = oscillatorStep(0, hz);
        if (age % kRetune == 0) filter.tune(900 + 5000 * env2, 0.3);
        env2 *= fall2;
        filter.run(pulse(p, hz / kRate, 0.5));
        out = filter.low * env;
        env *= fall;
        if (env < 1e-4) done = true;
        break;
      }
    }
    ++age;
    return out;
  }
};

// ---------------------------------------------------------------------------
// Effects

// A small stereo room: parallel damped combs into series all-passes per side.
struct Reverb {
  struct Comb {
    std::vector<double> line;
    size_t at = 0;
    double store = 0;
    double run(double in) {
      double out = line[at];
      store = out * 0.72 + store * 0.28;  // damping
      line[at] = in + store * 0.80;       // feedback
      if (++at == line.size()) at = 0;
      return out;
    }
  };
  struct AllPass {
    std::vector<double> line;
    size_t at = 0;
    double run(double in) {
      double delayed = line[at];
      double out = delayed - in;
      line[at] = in + delayed * 0.5;
      if (++at == line.size()) at = 0;
      return out;
    }
  };
  Comb combs[2][4];
  AllPass passes[2][2];
  Reverb() {
    const int combLengths[4] = {1116, 1188, 1277, 1356};
    const int passLengths[2] = {556, 441};
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 4; ++i) combs[side][i].line.assign(combLengths[i] + 23 * side, 0.0);
      for (int i = 0; i < 2; ++i) passes[side][i].line.assign(passLengths[i] + 23 * side, 0.0);
    }
  }
  void run(double in, double& left, double& right) {
    double out[2];
    for (int side = 0; side < 2; ++side) {
      double sum = 0;
      for (auto& comb : combs[side]) sum += comb.run(in);
      for (auto& pass : passes[side]) sum = pass.run(sum);
      out[side] = sum;
    }
    left = out[0];
    right = out[1];
  }
};

// Echoes three sixteenths apart, bouncing between the sides.
struct PingPong {
  std::vector<double> left, right;
  size_t at = 0;
  double darkL = 0, darkR = 0;
  PingPong() : left(3 * kStepFrames, 0.0), right(3 * kStepFrames, 0.0) {}
  void run(double in, double& outL, double& outR) {
    outL = left[at];
    outR = right[at];
    darkL += 0.35 * (outL - darkL);
    darkR += 0.35 * (outR - darkR);
    left[at] = in + darkR * 0.42;
    right[at] = darkL * 0.42;
    if (++at == left.size()) at = 0;
  }
};

// ---------------------------------------------------------------------------
// The score

// Chords: the bass root, and the voicing for stabs and pads.
struct Chord {
  int root;
  int tones[4];
  int count;
};
const Chord kFmaj9 = {41, {57, 60, 64, 67}, 4};
const Chord kDm9 = {38, {53, 57, 60, 64}, 4};
const Chord kGm9 = {43, {58, 62, 65, 69}, 4};
const Chord kC9 = {36, {58, 62, 64, 67}, 4};
const Chord kC9sus = {36, {58, 62, 65, 67}, 4};
const Chord kBbmaj9 = {34, {57, 60, 62, 65}, 4};
const Chord kAm7 = {33, {55, 60, 64, 69}, 4};
const Chord kDm = {38, {53, 57, 62, 65}, 4};
const Chord kBb = {34, {53, 58, 62, 65}, 4};
const Chord kGm = {43, {55, 58, 62, 67}, 4};
const Chord kA7 = {33, {55, 61, 64, 67}, 4};

using Progression = std::vector<const Chord*>;  // one chord a bar
const Progression kMain = {&kFmaj9, &kDm9, &kGm9, &kC9};
const Progression kLift = {&kBbmaj9, &kAm7, &kGm9, &kC9};
const Progression kTurn = {&kGm9, &kC9};
const Progression kDreamy = {&kDm9, &kBbmaj9, &kFmaj9, &kC9sus};
const Progression kMinor = {&kDm, &kBb, &kGm, &kA7};
const Progression kFinale = {&kBbmaj9, &kC9, &kAm7, &kDm9, &kGm9, &kC9};

// Drum lines: one character a sixteenth, '.' silent, '1'..'9' the strength.
struct Drums {
  const char* kick;
  const char* snare;
  const char* clap;
  const char* hat;
  const char* openHat;
};
const Drums kDrumsHatsOnly = {"................", "................", "................", "3.5.3.5.3.5.3.5.", "................"};
const Drums kDrumsIntro = {"9...9...9...9...", "................", "................", "3.6.3.6.3.6.3.6.", "................"};
const Drums kDrumsGroove = {"9...9...9...9...", "....8.......8...", "....7.......7...", "4262426242624262", "..5...5...5...5."};
const Drums kDrumsFunk = {"9..5..9...9..5..", "....8..3....8.3.", "....7.......7...", "4262426242624262", "......5.......5."};
const Drums kDrumsBreak = {"9.........9.....", "................", "....8.......8...", "................", "................"};
const Drums kDrumsFast = {"9...9...9...9.7.", "....8.......8...", "....7..4....7..4", "5353535353535353", "..6...6...6...6."};
const Drums kDrumsHalf = {"................", "................", "........7.......", "3.3.4.3.3.3.4.3.", "................"};
const Drums kDrumsRoll = {"9.......9.......", "4455667788899999", "................", "................", "................"};
const Drums kDrumsStomp = {"9..9..9.9..9..9.", "....9.......9...", "....8.......8...", "5252525252525252", "..4...4...4...4."};

// Bass lines: one character a sixteenth. Capitals hold to the next note,
// small letters are short: r/R root, o/O octave, f/F fifth, s/S seventh,
// '.' nothing new.
const char* const kBassHeld = "R...............";
const char* const kBassPulse = "R.......r..r....";
const char* const kBassDisco = "r.o.r.o.r.o.r.o.";
const char* const kBassFunk = "R..r..o.r.R.f.os";
const char* const kBassFast = "rororororororofo";
const char* const kBassWalls = "R..R..r.R..r.fso";

// Chord rhythms: '.' nothing, digits start a stab of that strength.
const char* const kStabsOffbeat = "..7...6...7...6.";
const char* const kStabsFunk = "..8..6....7.6...";
const char* const kStabsPush = "7..6..7...6..7..";

// Lead lines: note names with octave and a length in sixteenths; "-" rests.
// Bars of sixteen sixteenths each.
const char* const kHookA =  // over Fmaj9 | Dm9 | Gm9 | C9
    "C5:2 A4:1 C5:1 F5:3 E5:1 D5:2 C5:2 A4:4 "
    "-:2 D5:1 F5:1 A5:3 G5:1 F5:2 E5:2 D5:4 "
    "Bb4:2 D5:2 F5:2 A5:2 G5:3 F5:1 D5:4 "
    "E5:3 D5:1 C5:2 Bb4:2 G4:4 -:4";
const char* const kHookB =  // the answer, same chords
    "A5:1 -:1 A5:1 G5:1 F5:2 C5:2 F5:2 G5:2 A5:4 "
    "-:2 F5:2 E5:1 D5:1 C5:2 D5:4 A4:4 "
    "Bb4:1 C5:1 D5:2 F5:2 G5:2 Bb5:3 A5:1 G5:4 "
    "E5:2 G5:2 C6:4 Bb5:2 G5:2 E5:4";
const char* const kHookLift =  // over Bbmaj9 | Am7 | Gm9 | C9
    "D5:2 F5:2 A5:3 F5:1 C6:4 A5:4 "
    "G5:2 E5:2 C5:2 E5:2 G5:6 -:2 "
    "F5:1 G5:1 A5:2 Bb5:2 A5:2 G5:2 F5:2 D5:4 "
    "E5:4 G5:2 F5:2 E5:2 D5:2 C5:4";
const char* const kCallResponse =  // octave leaps, over the lift chords
    "F5:2 F6:2 -:4 E5:2 E6:2 -:4 "
    "E5:2 E6:2 -:2 C6:2 A5:4 G5:4 "
    "D5:2 D6:2 -:4 C5:2 C6:2 -:4 "
    "Bb5:3 A5:1 G5:2 E5:2 C5:8";
const char* const kLongMinor =  // over Dm | Bb | Gm | A7
    "A5:6 G5:2 F5:4 E5:4 "
    "D5:8 F5:4 Bb5:4 "
    "A5:4 G5:4 Bb4:4 D5:4 "
    "C#5:6 E5:2 G5:4 A5:4";
const char* const kDreamLine =  // over Dm9 | Bbmaj9 | Fmaj9 | C9sus
    "A5:8 C6:8 "
    "D6:8 A5:8 "
    "G5:8 E5:4 C5:4 "
    "D5:12 -:4";
const char* const kFinaleLine =  // over Bbmaj9 | C9 | Am7 | Dm9 | Gm9 | C9
    "F5:2 A5:2 C6:4 D6:2 C6:2 A5:4 "
    "Bb5:3 A5:1 G5:2 E5:2 C5:4 G5:4 "
    "A5:2 C6:2 E6:4 D6:2 C6:2 A5:4 "
    "F5:2 A5:2 D6:4 C6:2 A5:2 F5:4 "
    "G5:2 Bb5:2 D6:4 F6:2 E6:2 D6:4 "
    "E6:4 D6:4 C6:4 Bb5:2 C6:2";

int noteNumber(const std::string& name) {
  static const char* letters = "C D EF G A B";  // semitones from C
  int semitone = static_cast<int>(std::strchr(letters, name[0]) - letters);
  size_t i = 1;
  if (name[i] == '#') { ++semitone; ++i; }
  else if (name[i] == 'b') { --semitone; ++i; }
  int octave = std::atoi(name.c_str() + i);
  return 12 * (octave + 1) + semitone;
}

class Score {
 public:
  std::vector<Note> notes;

  void add(int64_t start, int64_t length, Sound s, double pitch, double velocity, double pan) {
    if (start >= kTotalFrames) return;
    notes.push_back({start, length, s, pitch, velocity, pan});
  }

  void drums(int bar, const Drums& d) {
    for (int step = 0; step < 16; ++step) {
      int64_t at = stepFrame(bar, step);
      auto hit = [&](const char* line, Sound s, double pan) {
        if (line[step] >= '1' && line[step] <= '9') add(at, kStepFrames, s, 60, (line[step] - '0') / 9.0, pan);
      };
      hit(d.kick, Sound::Kick, 0);
      hit(d.snare, Sound::Snare, 0.05);
      hit(d.clap, Sound::Clap, -0.08);
      hit(d.hat, Sound::Hat, 0.35);
      hit(d.openHat, Sound::OpenHat, -0.3);
    }
  }

  void bass(int bar, const Chord& chord, const char* line, int transpose = 0) {
    for (int step = 0; step < 16; ++step) {
      char c = line[step];
      if (c == '.') continue;
      int interval = 0;
      switch (c | 0x20) {
        case 'o': interval = 12; break;
        case 'f': interval = 7; break;
        case 's': interval = 10; break;
        default: interval = 0; break;
      }
      int length = 1;
      if (c >= 'A' && c <= 'Z')
        while (step + length < 16 && line[step + length] == '.') ++length;
      double velocity = step % 4 == 0 ? 1.0 : 0.8;
      add(stepFrame(bar, step), length * kStepFrames - 500, Sound::Bass, chord.root + interval + transpose,
          velocity, 0);
    }
  }

  void stabs(int bar, const Chord& chord, const char* rhythm) {
    for (int step = 0; step < 16; ++step) {
      if (rhythm[step] < '1' || rhythm[step] > '9') continue;
      for (int i = 0; i < chord.count; ++i)
        add(stepFrame(bar, step), kStepFrames * 3 / 2, Sound::Stab, chord.tones[i], (rhythm[step] - '0') / 9.0,
            -0.6 + 1.2 * i / (chord.count - 1));
    }
  }

  void pad(int bar, int bars, const Chord& chord, double velocity = 1) {
    for (int i = 0; i < chord.count; ++i)
      add(stepFrame(bar, 0), bars * kBarFrames - 2000, Sound::Pad, chord.tones[i] + 12 * (i == 0), velocity,
          i % 2 ? 0.5 : -0.5);
  }

  // A lead line from its first bar; returns the bar after it.
  int lead(int bar, const char* line, int transpose = 0, Sound s = Sound::Lead) {
    int64_t step = 0;
    const char* p = line;
    while (*p) {
      while (*p == ' ') ++p;
      if (!*p) break;
      const char* colon = std::strchr(p, ':');
      std::string name(p, colon);
      int length = std::atoi(colon + 1);
      if (name != "-") {
        int64_t at = stepFrame(bar, 0) + step * kStepFrames + (step % 2 ? kSwingFrames : 0);
        add(at, length * kStepFrames - 700, s, noteNumber(name) + transpose, 0.9, 0.1);
      }
      step += length;
      p = colon + 1;
      while (*p && *p != ' ') ++p;
    }
    return bar + static_cast<int>(step / 16);
  }

  // Sixteenths climbing and falling through the chord over two octaves.
  void arpeggio(int bar, const Chord& chord, int octave) {
    const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3};
    for (int step = 0; step < 16; ++step) {
      int k = order[step];
      int pitch = chord.tones[k % chord.count] + 12 * (k / chord.count) + 12 * octave;
      add(stepFrame(bar, step), kStepFrames, Sound::Pluck, pitch, step % 4 == 0 ? 1.0 : 0.75,
          step % 2 ? 0.45 : -0.45);
    }
  }

  // Chord tones in a fixed, scattered order: "random" that is always the same.
  void scatter(int bar, const Chord& chord, uint32_t seed) {
    Noise pick{seed};
    for (int step = 0; step < 16; step += 2) {
      uint32_t r = static_cast<uint32_t>((pick.next() + 1) * 1000);
      if (r % 5 == 0) continue;
      int pitch = chord.tones[r % chord.count] + 12 * static_cast<int>(1 + (r / 7) % 2);
      add(stepFrame(bar, step), 2 * kStepFrames, Sound::Pluck, pitch, 0.9, (static_cast<int>(r % 9) - 4) / 5.0);
    }
  }

  void crash(int bar) { add(stepFrame(bar, 0), kStepFrames, Sound::Crash, 60, 1, 0.2); }
  void riser(int bar, int bars) { add(stepFrame(bar, 0), bars * kBarFrames, Sound::Riser, 60, 1, 0); }
};

// A run of bars over a progression, with the same drums, bass and stabs.
struct Groove {
  const Drums* drums;
  const char* bass;
  const char* stabs;  // null: none
  bool pad;
};

void play(Score& s, int firstBar, int bars, const Progression& chords, const Groove& g) {
  for (int i = 0; i < bars; ++i) {
    int bar = firstBar + i;
    const Chord& chord = *chords[i % chords.size()];
    if (g.drums) s.drums(bar, *g.drums);
    if (g.bass) s.bass(bar, chord, g.bass);
    if (g.stabs) s.stabs(bar, chord, g.stabs);
    if (g.pad) s.pad(bar, 1, chord, 0.8);
  }
}

// Sections in bars, each starting near the moment its ball formation starts.
Score compose() {
  Score s;
  // 0-8, the opening formation: hats and a swelling pad, then kick and bass.
  play(s, 0, 4, kMain, {&kDrumsHatsOnly, nullptr, nullptr, true});
  s.riser(2, 2);
  play(s, 4, 4, kMain, {&kDrumsIntro, kBassPulse, nullptr, true});
  // 8-12, checkers: the backbeat and the stabs come in.
  s.crash(8);
  play(s, 8, 4, kMain, {&kDrumsGroove, kBassDisco, kStabsOffbeat, false});
  // 12-24, slanting lines: the full groove and the hook.
  s.crash(12);
  play(s, 12, 12, kMain, {&kDrumsGroove, kBassFunk, kStabsFunk, false});
  s.lead(12, kHookA);
  s.lead(16, kHookB);
  s.lead(20, kHookA, 12);
  // 24-32, arrows: the lift.
  s.crash(24);
  play(s, 24, 8, kLift, {&kDrumsFunk, kBassFunk, kStabsOffbeat, true});
  s.lead(24, kHookLift);
  s.lead(28, kHookLift);
  // 32-34, a two-bar break with the bass alone and a sweep.
  play(s, 32, 2, kTurn, {&kDrumsBreak, kBassFunk, nullptr, false});
  s.riser(32, 2);
  // 34-44, the line: back to the hook.
  s.crash(34);
  play(s, 34, 8, kMain, {&kDrumsGroove, kBassDisco, kStabsFunk, false});
  play(s, 42, 2, kTurn, {&kDrumsFunk, kBassFunk, kStabsPush, false});
  s.lead(34, kHookB);
  s.lead(38, kHookA);
  // 44-54, up and down: leaps between octaves.
  s.crash(44);
  play(s, 44, 8, kLift, {&kDrumsFunk, kBassFunk, kStabsOffbeat, false});
  play(s, 52, 2, kTurn, {&kDrumsGroove, kBassDisco, kStabsPush, false});
  s.lead(44, kCallResponse);
  s.lead(48, kCallResponse, 0, Sound::Pluck);
  s.lead(48, kCallResponse, -12);
  // 54-64, random: scattered plucks over the main chords.
  s.crash(54);
  play(s, 54, 8, kMain, {&kDrumsGroove, kBassFunk, nullptr, true});
  play(s, 62, 2, kTurn, {&kDrumsFunk, kBassFunk, kStabsPush, false});
  for (int bar = 54; bar < 64; ++bar) {
    const Progression& p = bar < 62 ? kMain : kTurn;
    s.scatter(bar, *p[(bar - (bar < 62 ? 54 : 62)) % p.size()], 1000u + static_cast<uint32_t>(bar));
  }
  // 64-70, checkers again: stabs up front.
  s.crash(64);
  play(s, 64, 4, kLift, {&kDrumsFunk, kBassDisco, kStabsPush, false});
  play(s, 68, 2, kTurn, {&kDrumsFunk, kBassFunk, kStabsFunk, false});
  s.lead(64, kHookLift, 12, Sound::Pluck);
  // 70-78, slants again: the hook an octave up with the echo.
  s.crash(70);
  play(s, 70, 8, kMain, {&kDrumsGroove, kBassFunk, kStabsOffbeat, false});
  s.lead(70, kHookA, 12);
  s.lead(74, kHookB);
  // 78-88, fast: driving sixteenths.
  s.crash(78);
  play(s, 78, 8, kMain, {&kDrumsFast, kBassFast, kStabsOffbeat, false});
  play(s, 86, 2, kTurn, {&kDrumsFast, kBassFast, kStabsPush, false});
  for (int bar = 78; bar < 88; ++bar) s.arpeggio(bar, *(bar < 86 ? kMain[(bar - 78) % 4] : kTurn[bar - 86]), 1);
  // 88-96, simple: a breakdown, then a snare roll.
  play(s, 88, 7, kDreamy, {&kDrumsHalf, kBassHeld, nullptr, true});
  s.lead(88, kDreamLine);
  play(s, 95, 1, kTurn, {&kDrumsRoll, kBassPulse, nullptr, false});
  s.riser(94, 2);
  // 96-104, yow: everything, bright.
  s.crash(96);
  play(s, 96, 8, kLift, {&kDrumsGroove, kBassFunk, kStabsFunk, true});
  s.lead(96, kHookLift, 12);
  s.lead(100, kCallResponse);
  // 104-112, walls: the minor turn.
  s.crash(104);
  play(s, 104, 8, kMinor, {&kDrumsStomp, kBassWalls, kStabsPush, true});
  s.lead(104, kLongMinor);
  s.lead(108, kLongMinor, 12);
  // 112-120, back home: both hooks.
  s.crash(112);
  play(s, 112, 8, kMain, {&kDrumsGroove, kBassFunk, kStabsFunk, false});
  s.lead(112, kHookA);
  s.lead(116, kHookB, 12);
  for (int bar = 116; bar < 120; ++bar) s.arpeggio(bar, *kMain[(bar - 112) % 4], -1);
  // 120-126, finale, then the last chord. It falls in the last bar but one and
  // has died away well before the end: when the stream ends, the game's output
  // falls silent at once and the last second or so still queued is never heard.
  s.crash(120);
  play(s, 120, 6, kFinale, {&kDrumsGroove, kBassFunk, kStabsFunk, true});
  s.lead(120, kFinaleLine);
  const int kLastBar = kBars - 2;
  s.crash(kLastBar);
  s.add(stepFrame(kLastBar, 0), kStepFrames, Sound::Kick, 60, 1, 0);
  s.add(stepFrame(kLastBar, 0), kBarFrames / 2, Sound::Bass, kFmaj9.root, 1, 0);
  for (int i = 0; i < kFmaj9.count; ++i) {
    s.add(stepFrame(kLastBar, 0), kBarFrames / 2, Sound::Pad, kFmaj9.tones[i] + 12, 1, i % 2 ? 0.5 : -0.5);
    s.add(stepFrame(kLastBar, 0), kStepFrames * 2, Sound::Stab, kFmaj9.tones[i], 1, -0.6 + 0.4 * i);
  }
  s.add(stepFrame(kLastBar, 0), kBarFrames / 2, Sound::Lead, noteNumber("F5"), 0.9, 0.1);
  return s;
}

// ---------------------------------------------------------------------------
// Rendering

// Interleaved stereo, floating, before the final level.
std::vector<double> render(std::vector<Note> notes) {
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
  std::vector<double> mix(2 * static_cast<size_t>(kTotalFrames), 0.0);
  std::vector<Voice> voices;
  Reverb reverb;
  PingPong echo;
  size_t next = 0;
  double dcL = 0, dcR = 0;
  for (int64_t frame = 0; frame < kTotalFrames; ++frame) {
    while (next < notes.size() && notes[next].start == frame) voices.emplace_back(notes[next++]);
    double left = 0, right = 0, toReverb = 0, toEcho = 0;
    for (Voice& v : voices) {
      double x = v.sample();
      left += x * v.gainLeft;
      right += x * v.gainRight;
      toReverb += x * v.send.reverb;
      toEcho += x * v.send.delay;
    }
    voices.erase(std::remove_if(voices.begin(), voices.end(), [](const Voice& v) { return v.done; }),
                 voices.end());
    double rl, rr, el, er;
    reverb.run(toReverb * 0.3, rl, rr);
    echo.run(toEcho, el, er);
    left += rl + el;
    right += rr + er;
    // Keep the floor steady: a gentle high-pass at about 20 Hz.
    dcL += 0.0028 * (left - dcL);
    dcR += 0.0028 * (right - dcR);
    mix[2 * frame] = softClip(left - dcL);
    mix[2 * frame + 1] = softClip(right - dcR);
  }
  return mix;
}

// ---------------------------------------------------------------------------
// Mastering
//
// The co-processor's integer decoder is least exact in the lowest octaves
// (a steady tone at 50 Hz comes back about 10 dB noisier, relative to its
// level, than one at 1 kHz), and its error scales with the signal, so level
// alone does not help. The master therefore takes the sub-bass rumble out
// and eases the low end, then a gentle compressor and a peak limiter bring
// the loudness back.

// Two-pole filter (direct form I), coefficients from the usual audio
// equaliser formulas with our own sine and exponential.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};  // per side

  double run(int side, double x) {
    double y = b0 * x + b1 * x1[side] + b2 * x2[side] - a1 * y1[side] - a2 * y2[side];
    x2[side] = x1[side];
    x1[side] = x;
    y2[side] = y1[side];
    y1[side] = y;
    return y;
  }
  void set(double n0, double n1, double n2, double d0, double d1, double d2) {
    b0 = n0 / d0;
    b1 = n1 / d0;
    b2 = n2 / d0;
    a1 = d1 / d0;
    a2 = d2 / d0;
  }
  // Butterworth high-pass.
  static Biquad highPass(double hz) {
    double c = sineTurns(hz / kRate + 0.25), alpha = sineTurns(hz / kRate) / std::sqrt(2.0);
    Biquad f;
    f.set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    return f;
  }
  // Low shelf of `db` below `hz`, slope 0.5.
  static Biquad lowShelf(double hz, double db) {
    double a = expDet(db / 40 * kLn10);  // square root of the shelf's gain
    double c = sineTurns(hz / kRate + 0.25);
    double alpha = sineTurns(hz / kRate) / 2 * std::sqrt(a + 1 / a + 2);
    double root = 2 * std::sqrt(a) * alpha;
    Biquad f;
    f.set(a * ((a + 1) - (a - 1) * c + root), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - root),
          (a + 1) + (a - 1) * c + root, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - root);
    return f;
  }
};

// Rumble below 55 Hz out, 4 dB less below about 120 Hz.
void equalise(std::vector<double>& mix) {
  Biquad rumble = Biquad::highPass(55);
  Biquad shelf = Biquad::lowShelf(120, -4);
  for (size_t i = 0; i < mix.size(); ++i) {
    int side = static_cast<int>(i % 2);
    mix[i] = shelf.run(side, rumble.run(side, mix[i]));
  }
}

// A gentle stereo-linked bus compressor, 2:1 above `threshold`: the level is
// the root mean square of both sides over about 30 ms, and the gain (the
// square root of threshold over level) falls in 8 ms and recovers in 200 ms.
void compress(std::vector<double>& mix, double threshold) {
  const double meanFactor = 1 - decayFactor(0.030);
  const double attack = 1 - decayFactor(0.008);
  const double release = 1 - decayFactor(0.200);
  double meanSquare = 0, gain = 1;
  for (size_t i = 0; i < mix.size(); i += 2) {
    double l = mix[i], r = mix[i + 1];
    meanSquare += meanFactor * ((l * l + r * r) / 2 - meanSquare);
    double level = std::sqrt(meanSquare);
    double wanted = level > threshold ? std::sqrt(threshold / level) : 1;
    gain += (wanted < gain ? attack : release) * (wanted - gain);
    mix[i] = l * gain;
    mix[i + 1] = r * gain;
  }
}

// A look-ahead peak limiter: no sample passes `ceiling`. The least gain any of
// the next 3 ms needs is held, eased back up over about 80 ms and averaged
// over 3 ms, so the gain is already down when a peak arrives and never jumps.
void limit(std::vector<double>& mix, double ceiling) {
  const size_t frames = mix.size() / 2;
  const size_t ahead = kRate * 3 / 1000;
  const double release = 1 - decayFactor(0.080);
  std::vector<double> need(frames);
  for (size_t f = 0; f < frames; ++f) {
    double peak = std::max(std::fabs(mix[2 * f]), std::fabs(mix[2 * f + 1]));
    need[f] = peak > ceiling ? ceiling / peak : 1;
  }
  std::vector<double> recent(ahead, 1.0);  // the last `ahead` eased gains
  double eased = 1, sum = static_cast<double>(ahead);
  for (size_t f = 0; f < frames; ++f) {
    double held = 1;
    for (size_t k = f; k < std::min(frames, f + ahead); ++k) held = std::min(held, need[k]);
    eased = std::min(held, eased + release * (1 - eased));
    sum += eased - recent[f % ahead];
    recent[f % ahead] = eased;
    // Every gain in the average already honours this sample; the min only
    // guards against rounding in the running sum.
    double gain = std::min(sum / static_cast<double>(ahead), need[f]);
    mix[2 * f] *= gain;
    mix[2 * f + 1] *= gain;
  }
}

// Writes `bytes` to `path` through a temporary file beside it, renamed over
// it at the end, so a reader never sees a half-written file.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".part";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void putLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_music OUT.wav [CRC_FILE]\n");
    return 2;
  }
  std::vector<double> mix = render(compose().notes);

  // Mastering: the low end eased, the peak set to full scale, 2:1 above
  // -18.4 dBFS with 5.6 dB of make-up, and peaks limited to -3.6 dBFS, which
  // leaves the encoder room to stay below -1 dBFS. The last 50 ms fade to
  // silence.
  equalise(mix);
  double peak = 0;
  for (double x : mix) peak = std::max(peak, std::fabs(x));
  if (peak > 0)
    for (double& x : mix) x /= peak;
  compress(mix, 0.12);
  for (double& x : mix) x *= 1.9;
  limit(mix, 0.66);
  const int64_t fade = kRate / 20;
  std::vector<uint8_t> pcm;
  pcm.reserve(mix.size() * 2);
  for (size_t i = 0; i < mix.size(); ++i) {
    int64_t frame = static_cast<int64_t>(i / 2);
    double x = mix[i] * 32767;
    if (frame > kTotalFrames - fade) x *= static_cast<double>(kTotalFrames - frame) / fade;
    int32_t v = static_cast<int32_t>(std::floor(x + 0.5));
    v = std::clamp(v, -32768, 32767);
    putLittle(pcm, static_cast<uint32_t>(v), 2);
  }

  // The file: the header, then the samples.
  std::vector<uint8_t> wav;
  wav.reserve(44 + pcm.size());
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  putLittle(wav, static_cast<uint32_t>(36 + pcm.size()), 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLittle(wav, 16, 4);
  putLittle(wav, 1, 2);  // PCM
  putLittle(wav, 2, 2);  // stereo
  putLittle(wav, kRate, 4);
  putLittle(wav, kRate * 4, 4);
  putLittle(wav, 4, 2);
  putLittle(wav, 16, 2);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  putLittle(wav, static_cast<uint32_t>(pcm.size()), 4);

  wav.insert(wav.end(), pcm.begin(), pcm.end());
  if (!writeAtomically(argv[1], wav)) {
    std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    char line[16];
    std::snprintf(line, sizeof line, "%08x\n", crc32(pcm.data(), pcm.size()));
    if (!writeAtomically(argv[2], std::vector<uint8_t>(line, line + std::strlen(line)))) {
      std::fprintf(stderr, "make_music: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
