// How the page loads over a slow link, measured the way a web engineer does:
// headless Chromium with its own network throttling (every target: the page,
// the game's worker and the service worker), the bytes counted by a proxy in
// front of frontends/web/serve.js. A first visit on a fresh profile, then a
// returning one while online. Run by scripts/check-web --load.
//   node tests/frontends/web/load_measure.js DIST_DIR [MBIT_PER_S ...]
// For each rate (default 1.6 and 5): when something first says it is loading,
// when the first frame of the game comes, the bytes from the network in all
// and those of the program (.wasm) with the number of times it was fetched.
'use strict';
const { chromium } = require('playwright-core');
const { serve } = require('../../../frontends/web/serve.js');
const { countingProxy, countsSince } = require('./counting_proxy.js');

const [distDir, ...rateArgs] = process.argv.slice(2);
if (!distDir) {
  console.error('usage: node tests/frontends/web/load_measure.js DIST_DIR [MBIT_PER_S ...]');
  process.exit(2);
}
const rates = rateArgs.length ? rateArgs.map(Number) : [1.6, 5];
const kLatencyMs = 150;  // a mobile link's round trip
const kArgs = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--no-first-run'];

// Throttles a page and every worker it starts (the game's worker, the service
// worker): each is its own target to Chromium's emulation.
async function throttle(page, bytesPerSecond) {
  const session = await page.context().newCDPSession(page);
  const conditions = { offline: false, latency: kLatencyMs, downloadThroughput: bytesPerSecond,
                       uploadThroughput: bytesPerSecond };
  let id = 0;
  session.on('Target.attachedToTarget', async ({ sessionId, targetInfo, waitingForDebugger }) => {
    const send = (method, params) => session.send('Target.sendMessageToTarget',
      { sessionId, message: JSON.stringify({ id: ++id, method, params }) }).catch(() => {});
    await send('Network.emulateNetworkConditions', conditions);
    throttled.push(targetInfo.type);
    if (waitingForDebugger) await send('Runtime.runIfWaitingForDebugger', {});
  });
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions', conditions);
  await session.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: false });
  return session;
}
const throttled = [];

// Timings of one visit, from the navigation's start (ms): the first paint
// that says it is loading, and the game's first frame.
async function visit(context, url, bytesPerSecond) {
  const page = await context.newPage();
  await throttle(page, bytesPerSecond);
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(e.message));
  await page.addInitScript(() => {
    window.loadTimes = { loading: null, frame: null };
    const look = () => {
      const shown = document.getElementById('loading');
      if (window.loadTimes.loading === null && shown && shown.getClientRects().length > 0 &&
          /load/i.test(shown.textContent)) window.loadTimes.loading = performance.now();
      if (window.loadTimes.frame === null && window.quibbo && window.quibbo.stats.flips >= 1) {
        window.loadTimes.frame = performance.now();
        return;
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.loadTimes && window.loadTimes.frame !== null, null,
                             { timeout: 120000, polling: 50 });
  const times = await page.evaluate(() => window.loadTimes);
  return { page, times, problems };
}

function summary(name, counts, from, times, problems) {
  const { requests, bytes } = countsSince(counts, from);
  const wasm = requests.filter((r) => /\.wasm$/.test(r.url) && r.status === 200);
  const loading = times.loading === null ? 'never' : `${Math.round(times.loading)} ms`;
  console.log(`  ${name}: loading shown ${loading}, first frame ${Math.round(times.frame)} ms, ` +
              `${(bytes / 1e3).toFixed(1)} kB in ${requests.length} answers, ` +
              `the program fetched ${wasm.length}x (${(wasm.reduce((s, r) => s + r.bytes, 0) / 1e3).toFixed(1)} kB)` +
              (problems.length ? `; console: ${problems.slice(0, 3).join(' / ')}` : ''));
  for (const r of requests) if (r.bytes > 20000) console.log(`    ${r.status} ${r.url} ${r.bytes} bytes`);
}

(async () => {
  const { server, url: direct } = await serve({ '/': distDir });
  for (const rate of rates) {
    const proxy = await countingProxy(direct);
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kArgs });
    const context = await browser.newContext();  // a fresh profile
    const bytesPerSecond = rate * 1e6 / 8;
    console.log(`load-measure: ${rate} Mbit/s, ${kLatencyMs} ms round trip`);
    const first = await visit(context, proxy.url, bytesPerSecond);
    summary('first visit', proxy.counts, 0, first.times, first.problems);
    // Settled: the service worker controls the page and has kept the build.
    await first.page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller !== null,
                                     null, { timeout: 120000, polling: 100 });
    await first.page.waitForTimeout(3000);
    summary('after settling', proxy.counts, 0, first.times, first.problems);
    await first.page.close();
    const from = proxy.counts.requests.length;
    const again = await visit(context, proxy.url, bytesPerSecond);
    summary('returning visit', proxy.counts, from, again.times, again.problems);
    console.log(`  (throttled: the page and ${throttled.splice(0).join(', ') || 'no workers'})`);
    await browser.close();
    proxy.server.close();
  }
  server.close();
})().catch((error) => {
  console.error(`load-measure: ${error.stack || error}`);
  process.exit(1);
});
