#!/usr/bin/env python3
"""Measures the charts of songs made from test tracks against what the tracks
hold (tools/make_test_track: beats, onsets, the WAV's loudness) and against the
built-in round's table.

  song_measure.py TABLE.cpp SONG.qsong TRUTH.txt TRACK.wav [SONG TRUTH WAV ...]

Per song and over the set: the share of balls that reach the bar's side within
50 ms of a beat or onset, the correlation of balls and loudness per 10 s,
balls a minute and the red share against the built-in round's minutes, the
blocks used, and the walls of red balls without a gap the bar can pass.
Exits 1 when a goal is missed.
"""
import math
import re
import struct
import sys
import wave

TICKS = 10000          # a tick is 1/10000 s
SLOT = 1024            # ticks per chart line
ENTRY_X, ARRIVAL_X = 340, 160
MUSIC_DELAY = 4033     # console/songs/chart_maker.h: the music is heard this late
BALL_CLOCK = 0.999     # and the balls' clock runs this fast against the round's
WALL_WINDOW = 1000     # reds arriving within 100 ms of each other form one wall
WALL_MIN_REDS = 5
ENTRY = re.compile(r'\((-?\d+),(-?\d+),(-?\d+),(-?\d+),(.)')


def chart_balls(lines):
    """(arrival tick, y at arrival, red) of every ball, and the block names."""
    balls, blocks = [], set()
    for index, line in enumerate(lines):
        for name in re.findall(r'#(\w+)', line):
            blocks.add(name)
        for a, b, c, d, colour in ENTRY.findall(line):
            a, b, c, d = int(a), int(b), int(c), int(d)
            if c <= 0:
                continue
            travel = (ENTRY_X - ARRIVAL_X - a) * 65536 / c
            y = 120 - b - d * travel / 65536
            balls.append((index * SLOT + travel, y, colour == 'R'))
    return balls, blocks


def builtin_lines(path):
    text = open(path).read()
    count = int(re.search(r'kBallPatternLineCount = (\d+)', open(path.replace('.cpp', '.h')).read()).group(1))
    lines = [''] * count
    for index, line in re.findall(r'\{(\d+), "([^"]*)"\}', text):
        lines[int(index)] = line
    return lines


def read_song(path):
    data = open(path, 'rb').read()
    magic, version, header, ticks, title, artist, chart, stream, _ = struct.unpack('<4sHHIIIIII', data[:32])
    assert magic == b'QSNG' and header == 32, path
    start = 32 + title + artist
    return ticks, data[start:start + chart].decode('ascii').split('\n')


def loudness_per_window(path, seconds):
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        frames = w.readframes(w.getnframes())
    samples = struct.unpack('<%dh' % (len(frames) // 2), frames)
    per = rate * channels * seconds
    out = []
    for start in range(0, len(samples) - per + 1, per):
        chunk = samples[start:start + per:7]
        out.append(math.sqrt(sum(s * s for s in chunk) / len(chunk)))
    return out


def correlation(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    sx = math.sqrt(sum((x - mx) ** 2 for x in xs))
    sy = math.sqrt(sum((y - my) ** 2 for y in ys))
    return sxy / (sx * sy) if sx and sy else 0.0


def walls(balls):
    """Gaps (px) of each group of reds that arrive together: the widest free
    stretch of the view's height between them (or an edge)."""
    reds = sorted((t, y) for t, y, red in balls if red)
    gaps, i = [], 0
    while i < len(reds):
        j = i
        while j + 1 < len(reds) and reds[j + 1][0] - reds[i][0] <= WALL_WINDOW:
            j += 1
        if j - i + 1 >= WALL_MIN_REDS:
            ys = sorted([0.0] + [y for _, y in reds[i:j + 1]] + [240.0])
            gaps.append(max(b - a for a, b in zip(ys, ys[1:])))
        i = j + 1
    return gaps


def per_minute(balls, ticks):
    minutes = []
    for m in range(int(ticks // (60 * TICKS))):
        inside = [red for t, _, red in balls if m * 60 * TICKS <= t < (m + 1) * 60 * TICKS]
        if inside:
            minutes.append((len(inside), sum(inside) / len(inside)))
    return minutes


def main(argv):
    if len(argv) < 5 or (len(argv) - 2) % 3:
        print(__doc__)
        return 2
    table = builtin_lines(argv[1])
    builtin, builtin_blocks = chart_balls(table)
    minutes = per_minute(builtin, 2458000)
    rate_range = (min(m[0] for m in minutes), max(m[0] for m in minutes))
    red_range = (min(m[1] for m in minutes), max(m[1] for m in minutes))
    # The gap the built-in walls leave the bar: the narrowest in its "#walls" block.
    start = next(i for i, l in enumerate(table) if l == '#walls')
    end = next(i for i, l in enumerate(table) if i > start and l.startswith('#'))
    builtin_gap = min(walls(chart_balls(table[start:end])[0]))
    print('built-in round: %d balls, %.0f..%.0f balls a minute, red %.0f%%..%.0f%%, narrowest wall gap %.0f px'
          % (len(builtin), rate_range[0], rate_range[1], 100 * red_range[0], 100 * red_range[1], builtin_gap))
    ok = True
    used = set()
    all_near = all_balls = 0
    for song, truth, track in zip(argv[2::3], argv[3::3], argv[4::3]):
        ticks, lines = read_song(song)
        balls, blocks = chart_balls(lines)
        used |= blocks
        events = sorted(float(l.split()[1]) for l in open(truth) if l.startswith(('beat', 'onset')))
        near = 0
        import bisect
        for t, _, _ in balls:
            heard = (t / BALL_CLOCK - MUSIC_DELAY) / TICKS
            k = bisect.bisect_left(events, heard)
            best = min(abs(events[j] - heard) for j in (k - 1, k) if 0 <= j < len(events))
            near += best <= 0.050
        all_near += near
        all_balls += len(balls)
        loud = loudness_per_window(track, 10)
        density = [0] * len(loud)
        for t, _, _ in balls:
            w = int((t / BALL_CLOCK - MUSIC_DELAY) / TICKS // 10)
            if 0 <= w < len(density):
                density[w] += 1
        r = correlation(density, loud)
        rate = len(balls) / (ticks / TICKS / 60)
        red = sum(b[2] for b in balls) / max(1, len(balls))
        gaps = walls(balls)
        closed = sum(g < builtin_gap for g in gaps)
        print('%s: %.1f s, %d balls, %.1f%% within 50 ms, loudness correlation %.2f, %.0f balls a minute, '
              'red %.0f%%, %d walls (%d without a gap)' % (song, ticks / TICKS, len(balls), 100 * near / max(1, len(balls)),
                                                         r, rate, 100 * red, len(gaps), closed))
        ok &= r >= 0.6 and rate_range[0] <= rate <= rate_range[1] and red_range[0] <= red <= red_range[1]
        ok &= closed == 0
    share = all_near / max(1, all_balls)
    missing = builtin_blocks - used
    print('set: %.1f%% of %d balls within 50 ms; blocks used %d of %d%s'
          % (100 * share, all_balls, len(used & builtin_blocks), len(builtin_blocks),
             ' (missing ' + ', '.join(sorted(missing)) + ')' if missing else ''))
    ok &= share >= 0.9 and not missing
    print('goals met' if ok else 'goals missed')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
