// A minute (or SECONDS) of play in headless Chromium in the real clock, as a player gets
// the page: how evenly the frames come, why the ones off their 33.3 ms were
// off (a late flip after the page was away, a timer that woke late, a long
// turn of the game's), whether the sound has gaps and how far it trails.
// Beside it, in the same browser and over the same time, the browser's floor:
// a bare loop in a page of its own that only waits to each 1/30 s edge the way
// the game's page waits for an edge, measured the same way. It reports and
// asserts nothing (run by scripts/check-web --measure):
//   node tests/frontends/web/measure.js DIST_DIR [SECONDS]
'use strict';
const { chromium } = require('playwright-core');
const { serve } = require('../../../frontends/web/serve.js');

const distDir = process.argv[2];
const seconds = Number(process.argv[3] || 60);
// A frame lasts 300 ticks and then waits for the next vertical-sync edge:
// 33.3 ms. One that took 41.7 ms or more missed an edge (a dropped frame).
const kDroppedMs = 1000 / 120 * 5 - 0.5;

// The bare loop: a worker's timer to each edge, to the whole millisecond
// and then reading its clock to the edge, posts a message, and the page
// records when that message's task runs: the way the page's waits for an edge
// pass. Resolves to the gaps between wake-ups once `seconds` have passed.
function bareLoop(seconds) {
  const periodMs = 1000 / 30;
  const source = `onmessage = function (event) {
    const due = event.data - performance.timeOrigin;
    setTimeout(function () { while (performance.now() < due) {} postMessage(0); }, Math.floor(due - performance.now()));
  };`;
  const timer = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  return new Promise((done) => {
    const gaps = [];
    const start = performance.now();
    let edge = start + periodMs, last = null;
    timer.onmessage = () => {
      const now = performance.now();
      if (last !== null) gaps.push(now - last);
      last = now;
      edge += periodMs;
      if (now - start >= seconds * 1000) { timer.terminate(); done(gaps); return; }
      timer.postMessage(performance.timeOrigin + edge);
    };
    timer.postMessage(performance.timeOrigin + edge);
  });
}

function summary(values) {
  if (values.length === 0) return 'none';
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  return `mean ${mean.toFixed(2)} ms, median ${at(0.5).toFixed(2)}, 99th ${at(0.99).toFixed(2)}, max ${sorted[sorted.length - 1].toFixed(2)}`;
}

(async () => {
  const { server, url } = await serve({ '/': distDir });
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run',
           '--autoplay-policy=user-gesture-required'],
  });
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.quibbo && window.quibbo.stats.flips >= 30, null, { timeout: 30000 });
  // START (held past a frame, which reads the buttons once), and the gesture
  // that allows sound.
  await page.keyboard.down('Enter');
  await page.waitForTimeout(150);
  await page.keyboard.up('Enter');
  // The slide into play takes 3.6 s; the music starts near its end.
  await page.waitForTimeout(5000);
  // (The console's time may come as a promise: the game runs in a worker.)
  const snapshot = () => page.evaluate(async () => {
    const consoleMs = await window.quibbo.consoleMs();
    return {
      now: performance.now(),
      flips: window.quibbo.stats.flips,
      audio: Object.assign({}, window.quibbo.stats.audio),
      device: window.quibbo.deviceUnderruns(),
      waits: window.quibbo.stats.waits,
      consoleMs: consoleMs,
    };
  });
  const start = await snapshot();
  const floorPage = await browser.newPage();
  const floorGaps = floorPage.evaluate(bareLoop, seconds);
  const steer = ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight'];
  for (let s = 0; s < seconds; s += 2) {
    const key = steer[(s / 2) % steer.length];
    await page.keyboard.down(key);
    await page.waitForTimeout(1500);
    await page.keyboard.up(key);
    await page.waitForTimeout(500);
  }
  const end = await snapshot();
  const floor = await floorGaps;
  const { intervals, consoleGaps, owed, work, late, lateBefore, turn, wake, present, away, flipTurn, queued, queuedLows, queuedAt, takeGaps, catchUps, soundGap, flipAt, waits, drawn } = await page.evaluate(([from, to]) => {
    const s = window.quibbo.stats;
    const inside = s.flipTimes.map((v, i) => i).filter((i) => s.flipTimes[i] >= from && s.flipTimes[i] <= to);
    const each = (list) => inside.slice(1).map((i) => list[i]);
    return {
      intervals: inside.slice(1).map((i) => s.flipTimes[i] - s.flipTimes[i - 1]),
      consoleGaps: s.flipConsole ? inside.slice(1).map((i) => s.flipConsole[i] - s.flipConsole[i - 1]) : [],
      owed: s.flipOwed ? each(s.flipOwed) : [],
      work: each(s.frameWork), late: each(s.flipLate), lateBefore: inside.slice(1).map((i) => s.flipLate[i - 1]),
      turn: each(s.longestTurn), wake: each(s.latestWake), present: s.present,
      away: each(s.flipAway), flipTurn: each(s.flipTurn),
      queued: (s.queuedFrames || []).filter((v, i) => s.queuedTimes[i] >= from && s.queuedTimes[i] <= to),  // (older builds keep none)
      queuedLows: (s.queuedLows || []).filter((v, i) => s.queuedTimes[i] >= from && s.queuedTimes[i] <= to),
      queuedAt: s.queuedTimes.filter((v) => v >= from && v <= to),
      takeGaps: (s.takeGaps || []).filter((v, i) => s.queuedTimes[i] >= from && s.queuedTimes[i] <= to),
      catchUps: (s.catchUps || []).filter((v, i) => s.queuedTimes[i] >= from && s.queuedTimes[i] <= to),
      flipAt: each(s.flipTimes),
      soundGap: s.soundGap ? each(s.soundGap) : [],
      waits: s.waits,
      drawn: s.drawnAfterFlip || [],  // (the page with the game in a worker keeps these)
    };
  }, [start.now, end.now]);
  const pace = (gaps) => ({
    onTime: gaps.filter((v) => Math.abs(v - 1000 / 30) <= 1).length,
    dropped: gaps.filter((v) => v >= kDroppedMs).length,
  });
  const { dropped, onTime } = pace(intervals);
  const floorPace = pace(floor);
  const perMinute = (count, gaps) => (count / (gaps.length / 30 / 60)).toFixed(1);
  // A frame has 3.3 ms to spare before the next edge: one that missed it with
  // less work than that was held up by waking late, not by its own work.
  const droppedBusy = intervals.filter((v, i) => v >= kDroppedMs && work[i] >= 3.3).length;
  console.log(`measure: ${((end.now - start.now) / 1000).toFixed(1)} s of play, ${end.flips - start.flips} flips`);
  console.log(`measure: frame intervals ${summary(intervals)}; ${dropped} of ${intervals.length} missed a vertical-sync edge (>= ${kDroppedMs.toFixed(1)} ms)`);
  console.log(`measure: ${(100 * onTime / intervals.length).toFixed(2)}% of frames within 1 ms of 33.3 ms (${onTime} of ${intervals.length})`);
  console.log(`measure: side by side      on time (33.3 +/- 1 ms)  missed edges (>= ${kDroppedMs.toFixed(1)} ms)  gaps`);
  console.log(`measure:   the game        ${(100 * onTime / intervals.length).toFixed(2).padStart(6)}%                 ${String(dropped).padStart(4)} (${perMinute(dropped, intervals)} a minute)        ${summary(intervals)}`);
  console.log(`measure:   the bare loop   ${(100 * floorPace.onTime / floor.length).toFixed(2).padStart(6)}%                 ${String(floorPace.dropped).padStart(4)} (${perMinute(floorPace.dropped, floor)} a minute)        ${summary(floor)}`);
  if (waits !== undefined)
    console.log(`measure: the game's waits ended by the page: ${((waits - start.waits) / ((end.now - start.now) / 1000)).toFixed(0)} a second`);
  console.log(`measure: the game's own work per frame (not waiting) ${summary(work)}; ` +
              `${droppedBusy} of the missed frames worked 3.3 ms or more`);
  // Why frames were off: the flip came late after its edge (the page was busy
  // or woke late at the edge), or the frame before it was late, or a dropped
  // frame's timer woke the game too late or one of its turns ran long.
  const off = intervals.map((v, i) => i).filter((i) => Math.abs(intervals[i] - 1000 / 30) > 1);
  const count = (list, test) => list.filter(test).length;
  console.log(`measure: flips after their edge ${summary(late)}`);
  console.log(`measure: of ${off.length} frames off by more than 1 ms: ${count(off, (i) => late[i] > 1)} flipped over 1 ms late, ` +
              `${count(off, (i) => late[i] <= 1 && lateBefore[i] > 1)} followed a late flip, ` +
              `${count(off, (i) => intervals[i] >= kDroppedMs)} missed an edge`);
  const missed = off.filter((i) => intervals[i] >= kDroppedMs);
  console.log(`measure: of the ${missed.length} missed: ${count(missed, (i) => wake[i] >= 1)} had a timer wake 1 ms or more late ` +
              `(latest ${summary(missed.map((i) => wake[i]))}), ${count(missed, (i) => turn[i] >= 1.5)} had a turn of 1.5 ms or more`);
  if (process.env.QUIBBO_MEASURE_DETAIL)
    for (const i of missed)
      console.log(`measure: missed: gap ${intervals[i].toFixed(2)} console gap ${(consoleGaps[i] || 0).toFixed(2)} ` +
                  `flip late ${late[i].toFixed(2)} (before ${lateBefore[i].toFixed(2)}) work ${work[i].toFixed(2)} ` +
                  `latest wake ${wake[i].toFixed(2)} longest turn ${turn[i].toFixed(2)} away ${away[i].toFixed(2)} last turn ${flipTurn[i].toFixed(2)} ` +
                  `owed ${(owed[i] || 0).toFixed(2)} (before ${(owed[i - 1] || 0).toFixed(2)})`);
  if (consoleGaps.length) {
    // The console's own gap tells a console that passed an edge (66.7 ms) from
    // one that kept its edges while the host held it up (its time slipped).
    const consoleMissed = count(missed, (i) => consoleGaps[i] >= kDroppedMs);
    console.log(`measure: of the ${missed.length} missed: ${consoleMissed} passed an edge in console time, ` +
                `${missed.length - consoleMissed} kept their edges with the host late (console gaps ${summary(missed.map((i) => consoleGaps[i]))})`);
  }
  // Console time that a late wake or the flips' work let slip and the clock
  // has not yet given back is sound the game has not made yet: the worklet's
  // cushion has to cover it. Over a minute it should come to nothing.
  const slippedMs = (end.now - start.now) - (end.consoleMs - start.consoleMs);
  console.log(`measure: console time slipped ${slippedMs.toFixed(1)} ms in ${((end.now - start.now) / 1000).toFixed(1)} s ` +
              `(${(100 * slippedMs / (end.now - start.now)).toFixed(2)}%)`);
  const lateFlips = late.map((v, i) => i).filter((i) => late[i] > 1);
  console.log(`measure: of ${lateFlips.length} flips over 1 ms late: ${count(lateFlips, (i) => away[i] >= 0.5)} came after the page was away 0.5 ms or more ` +
              `(${summary(lateFlips.map((i) => away[i]))}), ${count(lateFlips, (i) => flipTurn[i] >= 0.5)} after a turn that ran 0.5 ms or more before the flip ` +
              `(${summary(lateFlips.map((i) => flipTurn[i]))})`);
  console.log(`measure: timers woke late per frame ${summary(wake)}; longest turn per frame ${summary(turn)}`);
  if (drawn.length) console.log(`measure: frames drawn after their flip (the game's worker to the page's canvas) ${summary(drawn)}`);
  console.log(`measure: drawing on the canvas ${present.count} times, mean ${(present.totalMs / present.count).toFixed(3)} ms, max ${present.maxMs.toFixed(2)}`);
  const playedSeconds = (end.audio.played - start.audio.played) / 44100;
  console.log(`measure: sound ${end.audio.started ? 'started' : 'NOT STARTED'}, ${playedSeconds.toFixed(1)} s of the game's sound played (peak ${end.audio.peak}), ` +
              `${end.audio.callbacks - start.audio.callbacks} worklet callbacks, ` +
              `${end.audio.underruns - start.audio.underruns} underruns (${end.audio.underrunFrames - start.audio.underrunFrames} frames of silence), ` +
              `${end.audio.dropped - start.audio.dropped} frames dropped, ${end.audio.queued} queued at the end`);
  const ms = (frames) => (frames / 44100 * 1000).toFixed(1);
  const sortedQueued = [...queued].sort((a, b) => a - b);
  if (queued.length) {
    console.log(`measure: sound latency (frames queued in the worklet / 44,100 Hz, ${queued.length} reports): ` +
                `steady (median) ${ms(sortedQueued[queued.length >> 1])} ms, max ${ms(sortedQueued[queued.length - 1])} ms, ` +
                `at the end ${ms(end.audio.queued)} ms; ${(end.audio.skipped || 0) - (start.audio.skipped || 0)} frames skipped (late)`);
  }
  if (queuedLows.length) {
    // How near the card came to running dry: the fewest frames queued in each
    // report's time (about 0.19 s), as time the sound could still play on.
    const lows = queuedLows.map((frames) => frames / 44100 * 1000);
    console.log(`measure: sound left at its lowest per report ${summary(lows)}; ` +
                `lowest ${Math.min(...lows).toFixed(1)} ms, ${lows.filter((v) => v < 10).length} reports under 10 ms`);
    console.log(`measure: per report, the worklet's longest wait for the game's sound ${summary(takeGaps)}; ` +
                `the card's clock catching up on the wall's ${summary(catchUps)}`);
    if (process.env.QUIBBO_MEASURE_DETAIL)
      for (let r = 0; r < lows.length; ++r) {
        if (lows[r] >= 10) continue;
        // What the game's frames met in that report's time and the one before.
        const from = r >= 2 ? queuedAt[r - 2] : start.now, to = queuedAt[r];
        const frames = flipAt.map((t, i) => i).filter((i) => flipAt[i] > from && flipAt[i] <= to);
        const most = (list) => Math.max(0, ...frames.map((i) => list[i] || 0)).toFixed(2);
        console.log(`measure: low: ${lows[r].toFixed(1)} ms left at ${((to - start.now) / 1000).toFixed(1)} s; ` +
                    `in the ${frames.length} frames before, most: gap ${most(intervals)} latest wake ${most(wake)} ` +
                    `longest turn ${most(turn)} away ${most(away)} owed ${most(owed)} work ${most(work)} sound handed on after ${most(soundGap)}; ` +
                    `the worklet: longest wait for sound ${takeGaps[r]} ms (before ${takeGaps[r - 1]}), card caught up ${catchUps[r].toFixed(1)} ms (before ${(catchUps[r - 1] || 0).toFixed(1)})`);
      }
  }
  console.log(`measure: the sound device ran dry ${end.device - start.device} times (the game fell behind)`);
  await browser.close();
  server.close();
})().catch((e) => { console.error(e); process.exit(1); });
