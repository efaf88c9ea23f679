#include "game/ball_schedule.h"

#include "game/ball_patterns.h"
#include "game/round_song.h"

namespace {

BallSchedule schedule;

// Pattern lines are read from a copy in a buffer of this size; longer lines
// are cut to fit.
constexpr int32_t kLineBufferSize = 1000;
char lineBuffer[kLineBufferSize];

void copyLine(const char* line) {
  int32_t length = 0;
  if (line) {
    while (length < kLineBufferSize - 1 && line[length] != '\0') {
      lineBuffer[length] = line[length];
      ++length;
    }
  }
  lineBuffer[length] = '\0';
}

// The chart line starting at text (up to '\n' or end), cut like copyLine's;
// returns where the next line starts.
const char* copyChartLine(const char* text, const char* end) {
  int32_t length = 0;
  while (text < end && *text != '\n') {
    if (length < kLineBufferSize - 1) lineBuffer[length++] = *text;
    ++text;
  }
  lineBuffer[length] = '\0';
  return text < end ? text + 1 : end;
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal number at the start of text, as a base-10 string-to-long
// conversion with a 32-bit long gives it: leading blanks and a sign allowed,
// 0 without digits, saturated outside the 32-bit range.
int32_t leadingNumber(const char* text) {
  while (isBlank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  constexpr int64_t kLimit = int64_t{1} << 31;  // one past INT32_MAX
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (*text - '0');
  }
  if (negative) return static_cast<int32_t>(magnitude >= kLimit ? -kLimit : -magnitude);
  return static_cast<int32_t>(magnitude >= kLimit ? kLimit - 1 : magnitude);
}

// A field runs up to the next ',' or the end of the line; returns its end.
const char* fieldEnd(const char* field) {
  while (*field != '\0' && *field != ',') ++field;
  return field;
}

void addBall(int32_t startTime, const int32_t (&fields)[4], char colour) {
  if (schedule.ballCount >= kMaxBalls) return;  // the array is full: leave the rest out
  Ball& ball = schedule.balls[schedule.ballCount++];
  ball = Ball{};
  ball.next = kNoBall;
  ball.startTime = startTime;
  ball.shown = 0;
  ball.flags = colour == 'R' ? kBallRed : kBallGreen;
  ball.hitFrame = 0;
  ball.radiusFp8 = kBallRadiusFp8;
  ball.offsetXFp8 = fp8(fields[0]);  // absurd table values wrap, as on the console
  ball.offsetYFp8 = fp8(fields[1]);
  ball.speedXFp16 = fields[2];
  ball.speedYFp16 = fields[3];
}

// Entries "(a,b,c,d,L)" anywhere in the buffered line; text around them is
// ignored. An entry cut off before its fourth comma ends the line. Returns the
// entries found; with store false they are only counted.
int32_t parseBufferedLine(int32_t startTime, bool store = true) {
  const char* scan = lineBuffer;
  int32_t entries = 0;
  for (;;) {
    while (*scan != '\0' && *scan != '(') ++scan;
    if (*scan == '\0') return entries;
    int32_t fields[4];
    const char* field = scan + 1;
    for (int32_t& value : fields) {
      value = leadingNumber(field);
      field = fieldEnd(field);
      if (*field == '\0') return entries;
      ++field;
    }
    ++entries;
    if (store) addBall(startTime, fields, *field);
    scan = field;  // the colour letter; the end of the line when it is missing
  }
}

void clearSchedule() {
  schedule.activeBalls = kNoBall;
  schedule.nextBall = 0;
  schedule.playTime = 0;
  schedule.ballCount = 0;
}

}  // namespace

BallSchedule& ballSchedule() { return schedule; }

void parseBallPatterns(const char* const* lines, int32_t lineCount, int32_t spacing) {
  clearSchedule();
  uint32_t slotTime = 0;  // wraps rather than overflows for an absurd spacing
  for (int32_t i = 0; i < lineCount; ++i) {
    copyLine(lines[i]);
    parseBufferedLine(static_cast<int32_t>(slotTime));
    slotTime += static_cast<uint32_t>(spacing);
  }
}

void parseBallChart(const char* chart, uint32_t length, int32_t spacing) {
  clearSchedule();
  const char* end = chart + length;
  uint32_t slotTime = 0;
  for (const char* line = chart; line < end; slotTime += static_cast<uint32_t>(spacing)) {
    line = copyChartLine(line, end);
    parseBufferedLine(static_cast<int32_t>(slotTime));
  }
}

int32_t countChartBalls(const char* chart, uint32_t length) {
  const char* end = chart + length;
  int32_t balls = 0;
  for (const char* line = chart; line < end && balls <= kMaxBalls;) {
    line = copyChartLine(line, end);
    balls += parseBufferedLine(0, false);
  }
  return balls;
}

void buildBallSchedule() {
  schedule.frameTimeSum = 0;
  schedule.frameTimeSamples = 0;
  const RoundSong& song = roundSong();
  if (song.chart) {
    parseBallChart(song.chart, song.chartBytes, kBallLineSpacing);
  } else {
    parseBallPatterns(ballPatternLines.data(), kBallPatternLineCount, kBallLineSpacing);
  }
}
