// The browser's means of waking at each 1/30 s edge, side by side in headless
// Chromium: what the page's waits were chosen by. Each means runs a bare loop
// for SECONDS (20 unless given) in an otherwise idle page and reports the gaps
// between wake-ups as tests/frontends/web/measure.js does. It reports and
// asserts nothing:
//   node tests/frontends/web/measure_means.js [SECONDS]
// The page is served cross-origin isolated, so that a worker may block in
// Atomics.wait (a page served without those headers cannot).
'use strict';
const http = require('http');
const { chromium } = require('playwright-core');

const seconds = Number(process.argv[2] || 20);
const kDroppedMs = 1000 / 120 * 5 - 0.5;

// In the page: one means, `seconds` of edges; resolves to the gaps.
function bareLoop([means, seconds]) {
  const periodMs = 1000 / 30;
  const kLeadMs = 2;
  const workerSources = {
    // A worker's timer: to the whole millisecond, or on to the edge reading
    // its clock, or blocking in Atomics.wait (fractions of a millisecond).
    'worker, rounded up': 'onmessage = (e) => { const due = e.data - performance.timeOrigin; setTimeout(() => postMessage(0), Math.ceil(due - performance.now())); };',
    'worker, clock read to the edge': 'onmessage = (e) => { const due = e.data - performance.timeOrigin; setTimeout(() => { while (performance.now() < due) {} postMessage(0); }, Math.floor(due - performance.now())); };',
    'worker, Atomics.wait': 'const cell = new Int32Array(new SharedArrayBuffer(4)); onmessage = (e) => { const d = e.data - performance.timeOrigin - performance.now(); if (d > 0) Atomics.wait(cell, 0, 0, Math.min(d, 1000)); postMessage(0); };',
  };
  return new Promise((done) => {
    const gaps = [];
    const start = performance.now();
    let edge = start + periodMs, last = null;
    const channel = new MessageChannel();
    const worker = workerSources[means] &&
      new Worker(URL.createObjectURL(new Blob([workerSources[means]], { type: 'text/javascript' })));
    function woke() {
      const now = performance.now();
      if (last !== null) gaps.push(now - last);
      last = now;
      edge += periodMs;
      if (now - start >= seconds * 1000) {
        if (worker) worker.terminate();
        done(gaps);
        return;
      }
      arm();
    }
    channel.port1.onmessage = () => { if (performance.now() < edge) channel.port2.postMessage(0); else woke(); };
    const turnsToEdge = () => channel.port2.postMessage(0);
    if (worker) worker.onmessage = woke;
    function arm() {
      const now = performance.now();
      if (worker) worker.postMessage(performance.timeOrigin + edge);
      else if (means === 'setTimeout') setTimeout(woke, Math.ceil(edge - now));
      else if (means === 'setTimeout 2 ms early, then message turns') setTimeout(turnsToEdge, Math.floor(edge - kLeadMs - now));
      else if (means === 'message turns only') turnsToEdge();
      else if (means === 'requestAnimationFrame') {
        const frame = () => { if (performance.now() >= edge - 1) woke(); else requestAnimationFrame(frame); };
        requestAnimationFrame(frame);
      }
    }
    arm();
  });
}

function summary(gaps) {
  const sorted = [...gaps].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const onTime = gaps.filter((v) => Math.abs(v - 1000 / 30) <= 1).length;
  const missed = gaps.filter((v) => v >= kDroppedMs).length;
  return `${(100 * onTime / gaps.length).toFixed(2).padStart(6)}% on time, ${String(missed).padStart(3)} missed edges; ` +
         `median ${at(0.5).toFixed(2)} ms, 99th ${at(0.99).toFixed(2)}, max ${sorted[sorted.length - 1].toFixed(2)} (${gaps.length} gaps)`;
}

(async () => {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store',
                              'Cross-Origin-Opener-Policy': 'same-origin',
                              'Cross-Origin-Embedder-Policy': 'require-corp' });
    response.end('<!doctype html><title>bare loop</title>');
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const isolated = await page.evaluate(() => crossOriginIsolated);
  const means = ['setTimeout', 'setTimeout 2 ms early, then message turns', 'message turns only',
                 'requestAnimationFrame', 'worker, rounded up', 'worker, clock read to the edge'];
  if (isolated) means.push('worker, Atomics.wait');
  for (const m of means) {
    const gaps = await page.evaluate(bareLoop, [m, seconds]);
    console.log(`means: ${m.padEnd(42)} ${summary(gaps)}`);
  }
  await browser.close();
  server.close();
})().catch((e) => { console.error(e); process.exit(1); });
