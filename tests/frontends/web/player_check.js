// The page as players meet it, in headless Chromium (run by scripts/check-web):
// the layout at phone, tablet and desktop sizes (nothing covers the picture),
// a round played from a touch screen with the on-screen stick and buttons,
// pausing, and playing offline once the page has been visited.
//   node tests/frontends/web/player_check.js DIST_DIR [SCREENSHOT_DIR]
// SCREENSHOT_DIR receives a PNG of every layout for a person to look at.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('../../../frontends/web/serve.js');

const [distDir, shotDir] = process.argv.slice(2);
if (!distDir) {
  console.error('usage: node tests/frontends/web/player_check.js DIST_DIR [SCREENSHOT_DIR]');
  process.exit(2);
}

const kArgs = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--no-first-run'];
let server, base, browser;

before(async () => {
  ({ server, url: base } = await serve({ '/': distDir }));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: kArgs,
  });
  if (shotDir) fs.mkdirSync(shotDir, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function openPage(context, url) {
  const page = await context.newPage();
  const lines = [];
  const errors = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  return { page, lines, errors };
}

async function waitFor(page, condition, arg, timeout) {
  await page.waitForFunction(condition, arg, { timeout, polling: 50 });
}

async function waitForLine(lines, pattern, timeout) {
  const end = Date.now() + timeout;
  while (!lines.some((l) => pattern.test(l))) {
    if (Date.now() > end) throw new Error(`no console line matched ${pattern} in ${timeout} ms; the last: ${lines.slice(-3).join(" / ")}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const started = (page) => waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 10, null, 30000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('at phone, tablet and desktop sizes nothing covers the picture', async () => {
  const cases = [
    { name: 'phone-portrait', width: 320, height: 568, touch: true, expect: ['stick', 'buttons'] },
    { name: 'phone-landscape', width: 568, height: 320, touch: true, expect: ['stick', 'buttons'] },
    { name: 'tablet', width: 1024, height: 768, touch: true, expect: ['stick', 'buttons'] },
    { name: 'desktop-1024', width: 1024, height: 768, touch: false, expect: ['help'] },
    { name: 'desktop-1920', width: 1920, height: 1080, touch: false, expect: ['help'] },
    { name: 'desktop-small', width: 568, height: 320, touch: false, expect: [] },
    { name: 'phone-portrait-keys', width: 320, height: 568, touch: false, expect: [] },
  ];
  for (const c of cases) {
    const context = await browser.newContext({
      viewport: { width: c.width, height: c.height }, hasTouch: c.touch, isMobile: c.touch,
    });
    const { page, errors } = await openPage(context, base);
    await started(page);
    const boxes = await page.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
      const shown = {};
      for (const id of ['bar', 'prompt', 'help', 'stick', 'buttons']) {
        const e = document.getElementById(id);
        if (e.getClientRects().length > 0) shown[id] = box(e);
      }
      document.querySelectorAll('#buttons button').forEach((b, i) => { if (b.getClientRects().length > 0) shown['button' + i] = box(b); });
      return { picture: box(document.getElementById('screen')), shown: shown, ratio: devicePixelRatio };
    });
    const p = boxes.picture;
    const where = `${c.name} ${c.width}x${c.height}`;
    // The picture: inside the page, the console's proportions, whole device pixels per pixel.
    assert.ok(p.x >= 0 && p.y >= 0 && p.x + p.w <= c.width + 0.5 && p.y + p.h <= c.height + 0.5, `${where}: picture inside`);
    assert.ok(Math.abs(p.w * 3 - p.h * 4) < 1, `${where}: picture 4:3 (${p.w}x${p.h})`);
    const perPixel = p.w * boxes.ratio / 320;
    assert.ok(perPixel < 1 || Math.abs(perPixel - Math.round(perPixel)) < 0.01, `${where}: ${perPixel} device pixels per pixel`);
    assert.ok(p.w >= Math.min(320, c.width * 0.9), `${where}: the picture is ${p.w} wide`);
    for (const id of c.expect) assert.ok(boxes.shown[id], `${where}: ${id} shown`);
    if (!c.touch) assert.ok(!boxes.shown.stick && !boxes.shown.buttons, `${where}: no touch controls without touch`);
    assert.ok(boxes.shown.prompt, `${where}: the sound prompt is shown`);
    for (const [id, b] of Object.entries(boxes.shown)) {
      assert.ok(b.x >= -0.5 && b.y >= -0.5 && b.x + b.w <= c.width + 0.5 && b.y + b.h <= c.height + 0.5,
                `${where}: ${id} inside the page (${JSON.stringify(b)})`);
      const apart = b.x + b.w <= p.x + 0.5 || p.x + p.w <= b.x + 0.5 || b.y + b.h <= p.y + 0.5 || p.y + p.h <= b.y + 0.5;
      assert.ok(apart, `${where}: ${id} ${JSON.stringify(b)} covers the picture ${JSON.stringify(p)}`);
    }
    const ids = Object.keys(boxes.shown).filter((id) => id !== 'prompt' && !id.startsWith('button'));
    for (let i = 0; i < ids.length; ++i) {
      for (let j = i + 1; j < ids.length; ++j) {
        const a = boxes.shown[ids[i]], b = boxes.shown[ids[j]];
        const apart = a.x + a.w <= b.x + 0.5 || b.x + b.w <= a.x + 0.5 || a.y + a.h <= b.y + 0.5 || b.y + b.h <= a.y + 0.5;
        assert.ok(apart, `${where}: ${ids[i]} and ${ids[j]} overlap`);
      }
    }
    if (shotDir) await page.screenshot({ path: path.join(shotDir, `${c.name}-${c.width}x${c.height}.png`) });
    assert.deepEqual(errors, []);
    await context.close();
  }
});

// Holds and moves fingers on the touch screen (Chrome's own touch events).
async function fingers(page) {
  const session = await page.context().newCDPSession(page);
  const touches = new Map();
  const send = (type) => session.send('Input.dispatchTouchEvent', {
    type, touchPoints: [...touches.entries()].map(([id, p]) => ({ x: p.x, y: p.y, id })),
  });
  return {
    down: async (id, x, y) => { touches.set(id, { x, y }); await send('touchStart'); },
    move: async (id, x, y) => { touches.set(id, { x, y }); await send('touchMove'); },
    up: async (id) => {
      const p = touches.get(id);
      touches.delete(id);
      await session.send('Input.dispatchTouchEvent', {
        type: 'touchEnd', touchPoints: [...touches.entries()].map(([i, q]) => ({ x: q.x, y: q.y, id: i })),
      });
      return p;
    },
  };
}

async function centre(page, selector) {
  const b = await page.locator(selector).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, r: b.width / 2 };
}

test('a touch screen plays: START taps into a round, the stick steers in eight directions with A held too', async () => {
  const context = await browser.newContext({ viewport: { width: 568, height: 320 }, hasTouch: true, isMobile: true });
  const { page, lines, errors } = await openPage(context, base + '?trace');
  await started(page);
  const controls = () => page.evaluate(() => window.quibbo.controls());
  // The controls once they pass a test (the game takes them in its own worker), or after a time.
  const controlsWhen = async (pass, timeout) => {
    const end = Date.now() + timeout;
    for (;;) {
      const c = await controls();
      if (pass(c) || Date.now() > end) return c;
      await sleep(50);
    }
  };

  // START, tapped as a quick finger does, leads from the title into a round.
  const start = await centre(page, '#buttons [data-button=start]');
  await page.touchscreen.tap(start.x, start.y);
  await waitForLine(lines, / state=3 /, 20000);
  await waitFor(page, () => window.quibbo.stats.audio.started, null, 10000);
  assert.ok(await page.evaluate(() => document.getElementById('prompt').hidden), 'the first touch starts the sound');

  // Each of the eight directions gives the contacts of the arrow keys.
  const stick = await centre(page, '#stick');
  const hand = await fingers(page);
  const directions = [
    [['ArrowRight'], 1, 0], [['ArrowRight', 'ArrowUp'], 1, -1], [['ArrowUp'], 0, -1], [['ArrowUp', 'ArrowLeft'], -1, -1],
    [['ArrowLeft'], -1, 0], [['ArrowLeft', 'ArrowDown'], -1, 1], [['ArrowDown'], 0, 1], [['ArrowDown', 'ArrowRight'], 1, 1],
  ];
  const seen = new Map();  // direction -> the contacts its arrow keys give
  // (A press is kept for the game's read after the next flip, a tap's too:
  // a few flips on, only what is held is left.)
  for (const [keys] of directions) {
    for (const k of keys) await page.keyboard.down(k);
    await sleep(150);
    seen.set(keys.join('+'), (await controls()).contacts);
    for (const k of keys) await page.keyboard.up(k);
  }
  await sleep(150);
  await hand.down(1, stick.x, stick.y);
  assert.equal((await controls()).contacts, 0, 'the stick\'s middle is no direction');
  for (const [keys, dx, dy] of directions) {
    const want = seen.get(keys.join('+'));
    const length = Math.hypot(dx, dy);
    await hand.move(1, stick.x + dx / length * stick.r * 0.8, stick.y + dy / length * stick.r * 0.8);
    // A finger's move reaches the page with the next display frame.
    assert.equal((await controlsWhen((c) => c.contacts === want, 2000)).contacts, want, `the stick towards ${keys.join('+')}`);
  }
  assert.equal(new Set(seen.values()).size, 8);
  await hand.up(1);
  assert.deepEqual(await controls(), { contacts: 0, buttons: 0 });

  // Steering in play: right moves the bar right, then up-left moves it up and left,
  // while a second finger holds A.
  const before = await page.evaluate(() => window.quibbo.bar());
  await hand.down(1, stick.x + stick.r * 0.8, stick.y);
  await sleep(700);
  const right = await page.evaluate(() => window.quibbo.bar());
  assert.ok(right.x > before.x + 5, `the bar moved right: ${before.x} -> ${right.x}`);
  const a = await centre(page, '#buttons [data-button=a]');
  await hand.down(2, a.x, a.y);
  await hand.move(1, stick.x - stick.r * 0.6, stick.y - stick.r * 0.6);
  const upLeft = seen.get('ArrowUp+ArrowLeft');
  const both = await controlsWhen((c) => c.buttons !== 0 && c.contacts === upLeft, 2000);
  assert.deepEqual(both, { contacts: upLeft, buttons: 0x1000 }, 'the stick up-left and A together');
  await sleep(700);
  const moved = await page.evaluate(() => window.quibbo.bar());
  assert.ok(moved.x < right.x - 5 && moved.y < right.y - 5, `the bar moved up and left: ${JSON.stringify(right)} -> ${JSON.stringify(moved)}`);
  await hand.up(2);
  await hand.up(1);
  assert.deepEqual(await controlsWhen((c) => c.buttons === 0 && c.contacts === 0, 2000), { contacts: 0, buttons: 0 });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a key pressed and let go in one turn of the page reaches the game, and so does its release', async () => {
  // As an on-screen keyboard or a remote desktop sends a tap: both events
  // before the game's worker runs again.
  const context = await browser.newContext();
  const { page, lines, errors } = await openPage(context, base + '?trace');
  await started(page);
  // The first key also starts the sound, which holds the page up a while.
  await page.keyboard.press('ShiftLeft');
  await waitFor(page, () => window.quibbo.stats.audio.started, null, 10000);
  await page.evaluate(() => {
    for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, { code: 'Enter', key: 'Enter' }));
  });
  await waitForLine(lines, / state=3 /, 20000);
  assert.deepEqual(await page.evaluate(() => window.quibbo.controls()), { contacts: 0, buttons: 0 }, 'released');
  assert.deepEqual(errors, []);
  await context.close();
});

test('P, Pause, a pad\'s Back, a hidden tab and a blurred page pause the whole console', async () => {
  const context = await browser.newContext();
  const { page, errors } = await openPage(context, base);
  await page.evaluate(() => {
    window.checkPad = {
      id: 'check pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
      axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
    };
    navigator.getGamepads = () => [window.checkPad, null, null, null];
  });
  await started(page);
  const setBack = (pressed) => page.evaluate((p) => { window.checkPad.buttons[8] = { pressed: p, value: p ? 1 : 0 }; }, pressed);
  const ways = [
    { name: 'P', pause: () => page.keyboard.press('p'), goOn: () => page.keyboard.press('p') },
    { name: 'Pause', pause: () => page.keyboard.press('Pause'), goOn: () => page.locator('#stage').click() },
    { name: 'Back', pause: async () => { await setBack(true); await sleep(100); await setBack(false); },
      goOn: async () => { await setBack(true); await sleep(100); await setBack(false); } },
    { name: 'hidden tab', pause: () => page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
      delete document.hidden;
    }), goOn: () => page.keyboard.press('p') },
    { name: 'blur', pause: () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
      goOn: () => page.keyboard.press('p') },
  ];
  for (const way of ways) {
    await way.pause();
    await waitFor(page, () => window.quibbo.paused(), null, 5000);
    const held = await page.evaluate(async () => ({
      ms: await window.quibbo.consoleMs(), flips: window.quibbo.stats.flips,
      notice: document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent,
      dim: document.getElementById('screen').classList.contains('dim'),
    }));
    assert.match(held.notice, /PAUSED/, `${way.name}: the notice`);
    assert.match(held.notice, /P/, `${way.name}: the keys to go on`);
    assert.ok(held.dim, `${way.name}: the picture is dimmed`);
    await sleep(400);
    const still = await page.evaluate(async () => ({ ms: await window.quibbo.consoleMs(), flips: window.quibbo.stats.flips }));
    assert.deepEqual(still, { ms: held.ms, flips: held.flips }, `${way.name}: the console stands still`);

    const goneOn = Date.now();
    await way.goOn();
    await waitFor(page, (f) => !window.quibbo.paused() && window.quibbo.stats.flips > f + 3, held.flips, 15000)
      .catch((e) => { throw new Error(`${way.name}: the game did not go on: ${e.message}`); });
    const after = await page.evaluate(async () => ({
      ms: await window.quibbo.consoleMs(), notice: document.getElementById('notice').hidden,
      dim: document.getElementById('screen').classList.contains('dim'),
    }));
    // The console's time went on from where it stopped, not by the pause.
    assert.ok(after.ms - held.ms <= Date.now() - goneOn + 5, `${way.name}: ${after.ms - held.ms} ms passed on the console`);
    assert.ok(after.notice && !after.dim, `${way.name}: the notice is gone`);
  }
  assert.equal(await page.evaluate(() => window.quibbo.stats.pauses), ways.length);
  assert.deepEqual(errors, []);
  await context.close();
});

test('after one visit the page plays offline, and a new build renews what is kept', async () => {
  // A copy of the build whose service worker can be changed to a new build's.
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-offline-'));
  for (const f of fs.readdirSync(distDir)) fs.copyFileSync(path.join(distDir, f), path.join(root, f));
  const own = await serve({ '/': root });
  const context = await browser.newContext();
  try {
    const { page, lines, errors } = await openPage(context, own.url + '?trace');
    await started(page);
    const kept = () => page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      return (await caches.keys()).filter((n) => n.startsWith('quibbo-'));
    });
    const build = /const kBuild = '([^']+)'/.exec(fs.readFileSync(path.join(root, 'sw.js'), 'utf8'))[1];
    await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 20000);
    assert.deepEqual(await kept(), [`quibbo-${build}`]);

    // A new build served: the next visit keeps its files and drops the old ones.
    const sw = fs.readFileSync(path.join(root, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(root, 'sw.js'), sw.replace(build, 'newer-build'));
    await page.reload();
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    // Settled: the new worker has activated and controls the page, nothing
    // else is installing, and only its files are kept.
    await waitFor(page, async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      const controller = navigator.serviceWorker.controller;
      const names = await caches.keys();
      return registration && registration.active && registration.active.state === 'activated' &&
             !registration.installing && !registration.waiting && controller && controller.state === 'activated' &&
             names.length === 1 && names[0] === 'quibbo-newer-build';
    }, null, 20000);

    // No network at all: the server is gone and the browser is offline.
    own.server.closeAllConnections();
    await new Promise((r) => own.server.close(r));
    await context.setOffline(true);
    lines.length = 0;
    await page.reload();
    await started(page).catch((error) => {
      throw new Error(`offline start: ${error.message}; the page said: ${lines.slice(-5).join(' / ')}; ` +
                      `errors: ${errors.join(' / ')}`);
    });
    await page.keyboard.down('Enter');
    await sleep(150);
    await page.keyboard.up('Enter');
    await waitForLine(lines, / state=3 /, 20000);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    own.server.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('the page can be installed: its manifest and service worker satisfy the browser', async () => {
  // An ordinary profile: a browser offers no installing in a private one.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-profile-'));
  const context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true, args: kArgs });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(base);
    await started(page);
    await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 20000);
    const session = await context.newCDPSession(page);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
