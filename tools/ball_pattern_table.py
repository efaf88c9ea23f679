#!/usr/bin/env python3
"""Writes game/ball_patterns.cpp, the built-in ball pattern table, from the
rules of its formations. The table was written with this once; the committed
source is the data, and tests/game check its blocks' line ranges and counts.

Usage: tools/ball_pattern_table.py > game/ball_patterns.cpp
"""

LINE_COUNT = 2356
lines = {}  # line index -> text


def put(index, text):
    lines[index] = lines.get(index, "") + text


def entry(a, b, c, d, colour):
    return "(%d,%d,%d,%d,%s)" % (a, b, c, d, colour)


def name(index, text):
    assert index not in lines
    lines[index] = text


def alternate(first, count):
    """first, the other colour, first, ... (count letters)."""
    other = "R" if first == "G" else "G"
    return [first if i % 2 == 0 else other for i in range(count)]


# intro: single balls, then pairs, then two columns of nine.
name(1, "#intro")
for k in range(8):
    put(2 + 5 * k, entry(0, 0, 800, 0, "G" if k % 2 == 0 else "R"))
for k in range(12):
    put(42 + 5 * k, entry(0, 0, 800, 0, "G") + entry(0, -35 if k % 2 == 0 else 35, 800, 0, "R"))
column = [-100, -75, -50, -25, 0, 100, 75, 50, 25]
put(103, "".join(entry(0, b, 600, 0, "G") for b in column))
put(114, "".join(entry(0, b, 600, 0, "R") for b in column))

# checker1 and checker2: columns of five, alternating colours.
checker = [90, 45, 0, -45, -90]


def checker_line(index, k):
    colours = alternate("G" if k % 2 == 0 else "R", 5)
    put(index, "".join(entry(0, b, 512, 0, l) for b, l in zip(checker, colours)))


name(135, "#checker1")
for k in range(7):
    checker_line(136 + 10 * k, k)

# slant4: diagonal groups from the top, then from the bottom.
name(225, "#slant4")
slant_a = [[0], [30], [60], [90], [20, 120], [50, 150], [80, 180], [10, 110, 210]]
slant_a += [[40, 140, 240]] * 5 + [[70, 170, 270], [100, 200, 300]]
for k, a_list in enumerate(slant_a):
    s = 226 + 14 * k
    colour = "G" if k % 2 == 0 else "R"
    for j, a in enumerate(a_list):
        put(s + j, entry(a, -130, 400, 512, colour))
        put(s + 7 + j, entry(a, 130, 400, -512, colour))

# arrow: seven balls, the middle ones fastest.
name(452, "#arrow")
arrow = [(-90, 400), (-60, 550), (-30, 700), (0, 850), (30, 700), (60, 550), (90, 400)]
for k in range(10):
    colours = alternate("R" if k % 2 == 0 else "G", 7)
    put(453 + 16 * k, "".join(entry(0, b, c, 0, l) for (b, c), l in zip(arrow, colours)))

# line: one ball every four slots through the middle.
name(628, "#line")
for k, colour in enumerate("GRGGRRRGRGGRGRRRGRGGRRGRRGRGGGRGRRGR"):
    put(629 + 4 * k, entry(0, 0, 600, 0, colour))

# updown: greens above, a red, greens below, a red.
name(810, "#updown")
for p in range(4):
    s = 811 + 48 * p
    for j in (0, 2, 4):
        put(s + j, entry(0, 90, 960, 0, "G"))
    put(s + 14, entry(0, 0, 960, 0, "R"))
    for j in (24, 26, 28):
        put(s + j, entry(0, -90, 960, 0, "G"))
    if p < 3:
        put(s + 38, entry(0, 0, 960, 0, "R"))

# random: fixed scattered heights and slopes, colours in runs of six.
name(1004, "#random")
random_bd = [
    (79, -67), (26, -100), (-89, 124), (-78, 158), (38, -64), (-65, 145), (119, -27), (-1, 91),
    (5, -142), (93, -36), (-111, 4), (58, -153), (68, -182), (-21, 116), (82, -95), (-47, 126),
    (-11, 138), (-69, 112), (-107, 99), (-115, 94), (-23, 11), (-2, 133), (-33, 64), (99, -111),
    (-53, 68), (13, -44), (98, -157), (3, -59), (37, -141), (-49, 178), (44, -35), (10, -42),
    (72, -106), (-40, 142), (56, -48), (34, -5), (70, -129), (-10, 150), (-6, 101), (-33, 148),
    (-69, 23), (36, -154), (84, -40), (-46, 176), (109, -108), (-24, 39), (-26, 123), (103, -138),
    (82, -82), (-9, 141), (87, -115), (41, -58), (-24, 130), (63, -106), (-113, 186), (-101, 145),
    (76, -72), (90, -29), (-17, 173), (63, -112), (-106, 90), (79, -36), (85, -167), (-15, 174),
    (-71, 52), (-110, 150), (-21, 124), (74, -30), (-27, 191), (113, -137), (23, -87), (-33, 183),
    (55, -109), (71, -158), (-101, 188), (-62, 146), (-26, 30), (27, -168), (-60, 191), (78, -55),
    (-10, 159), (96, -137), (-68, 83), (-115, 41),
]
assert len(random_bd) == 84
for k, (b, d) in enumerate(random_bd):
    put(1005 + 2 * k, entry(0, b, 1500, d, "G" if (k // 6) % 2 == 0 else "R"))

name(1187, "#checker2")
for k in range(14):
    checker_line(1188 + 6 * k, k)

# slant5: fans of three, alternately from above and from below.
name(1297, "#slant5")
for k in range(24):
    colours = ["G", "R", "G"] if k % 4 in (0, 3) else ["R", "G", "R"]
    if k % 2 == 0:
        fan = [(120, d) for d in (-100, -400, -700)]
    else:
        fan = [(-120, d) for d in (100, 400, 700)]
    put(1298 + 6 * k, "".join(entry(0, b, 700, d, l) for (b, d), l in zip(fan, colours)))

# fast: quick single balls at 21 repeating heights.
name(1467, "#fast")
fast_b = [-60, 20, -10, -50, 70, 90, -20, 0, -80, -60, 30, 50, -50, -20, 80, -60, 10, 0, -30, -50, 30]
fast_p = "RGRGGRRGRGRRGGGRRGRGR"
swapped = fast_p.translate(str.maketrans("RG", "GR"))
for k in range(84):
    pattern = fast_p if (k // 21) % 2 == 0 else swapped
    put(1468 + 2 * k, entry(0, fast_b[k % 21], 2000, 0, pattern[k % 21]))

# simple: columns of five.
name(1650, "#simple")
for k in range(8):
    colours = ["R", "R", "G", "R", "R"] if k % 2 == 0 else ["G"] * 5
    put(1651 + 16 * k, "".join(entry(0, b, 700, 0, l)
                                for b, l in zip((-90, -40, 0, 40, 80), colours)))

# yow: steep balls from the top and the bottom edges.
name(1815, "#yow")
for k in range(8):
    if k % 4 == 0:
        colours = alternate("R", 10)
    elif k % 4 == 2:
        colours = alternate("G", 10)
    else:
        colours = ["G"] * 10
    spots = [(a, -140, 600) for a in (20, 80, 140, 200, 260)]
    spots += [(a, 140, -600) for a in (50, 110, 170, 230, 290)]
    put(1816 + 16 * k, "".join(entry(a, b, 200, d, l) for (a, b, d), l in zip(spots, colours)))

# walls: a red wall with a three-ball gap, then three greens through the middle.
name(1949, "#walls")
gaps = [-60, 20, 80, -40, 20, -40, 20, -60, 20, 80]
for k, g in enumerate(gaps):
    wall = [b for b in range(-100, 101, 20) if b not in (g - 20, g, g + 20)]
    assert len(wall) == 8
    put(1950 + 14 * k, "".join(entry(0, b, 800, 0, "R") for b in wall))
    put(1957 + 14 * k, "".join(entry(0, b, 800, 0, "G") for b in (-40, 0, 40)))

# pat1: red columns with two lanes of fast greens; reds first on shared lines.
name(2099, "#pat1")
for k in range(14):
    put(2100 + 10 * k, "".join(entry(0, b, 512, 0, "R") for b in (70, 0, -70)))
for j in range(27):
    put(2120 + 5 * j, entry(0, 20, 1024, 0, "G"))
for j in range(26):
    put(2123 + 5 * j, entry(0, -20, 1024, 0, "G"))

# finale: mirrored pairs closing in and opening out, then pairs of greens.
name(2266, "#finale")
for k, b in enumerate([100, 80, 60, 40, 20, 0, 20, 60, 80, 100]):
    colour = "R" if b == 60 else "G"
    upper = "(0,-%d,600,0,%s)" % (b, colour)  # written "-0" for the middle pair
    put(2267 + 4 * k, upper + entry(0, b, 600, 0, colour))
for k in range(7):
    put(2313 + 7 * k, entry(0, -40, 600, 0, "G") + entry(0, 40, 600, 0, "G"))

assert max(lines) < LINE_COUNT
assert lines[2287] == "(0,-0,600,0,G)(0,0,600,0,G)"
assert max(len(t) for t in lines.values()) == 197

print("""// The built-in ball pattern table: 2,356 lines, one per 1024-tick slot of a
// round. Only the written lines are listed here, by index; every other line is
// empty and only takes its time slot. Written by tools/ball_pattern_table.py.
#include "game/ball_patterns.h"

#include <array>

namespace {

struct NumberedLine {
  int32_t index;
  const char* text;
};

constexpr NumberedLine kWrittenLines[] = {""")
for index in sorted(lines):
    print('    {%d, "%s"},' % (index, lines[index]))
print("""};

constexpr bool writtenLinesAscend() {
  int32_t previous = -1;
  for (const NumberedLine& line : kWrittenLines) {
    if (line.index <= previous || line.index >= kBallPatternLineCount) return false;
    previous = line.index;
  }
  return true;
}
static_assert(writtenLinesAscend(), "written lines must be in order and inside the table");

constexpr std::array<const char*, kBallPatternLineCount> allLines() {
  std::array<const char*, kBallPatternLineCount> all{};
  all.fill("");
  for (const NumberedLine& line : kWrittenLines) all[line.index] = line.text;
  return all;
}

}  // namespace

constinit const std::array<const char*, kBallPatternLineCount> ballPatternLines = allLines();""")
