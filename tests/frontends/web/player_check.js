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
const { countingProxy, countsSince } = require('./counting_proxy.js');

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
  const warnings = [];  // the console's errors and warnings
  page.on('console', (m) => {
    lines.push(m.text());
    if (m.type() === 'error' || m.type() === 'warning') warnings.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  return { page, lines, errors, warnings };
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
    // The key help narrows to leave the picture 3x rather than 2x.
    { name: 'desktop-1280', width: 1280, height: 800, touch: false, expect: ['help'], perPixel: 3 },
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
    if (c.perPixel) assert.equal(Math.round(perPixel), c.perPixel, `${where}: the picture's scale`);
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

// The boxes of the on-screen controls and which element is on top at each
// one's middle and near its corners.
function controlsCovered(page) {
  return page.evaluate(() => {
    const found = [];
    for (const e of [...document.querySelectorAll('#buttons button'), document.getElementById('stick')]) {
      const r = e.getBoundingClientRect();
      const inset = Math.min(r.width, r.height) * 0.2;
      const points = [[r.x + r.width / 2, r.y + r.height / 2], [r.x + inset, r.y + r.height / 2],
                      [r.x + r.width - inset, r.y + r.height / 2], [r.x + r.width / 2, r.y + inset],
                      [r.x + r.width / 2, r.y + r.height - inset]];
      for (const [x, y] of points) {
        const top = document.elementFromPoint(x, y);
        if (!top || !(top === e || e.contains(top))) {
          found.push(`${e.id || e.textContent} at ${Math.round(x)},${Math.round(y)} lies under ${top ? top.id || top.tagName : 'nothing'}`);
        }
      }
    }
    return found;
  });
}

// Every control shown that a finger can reach, smaller than a fingertip.
function smallTargets(page) {
  return page.evaluate(() => [...document.querySelectorAll('button, a[href], #stick')]
    .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden')
    .map((e) => { const r = e.getBoundingClientRect(); return { id: e.id || e.textContent.trim(), w: r.width, h: r.height }; })
    .filter((b) => b.w < 43.5 || b.h < 43.5));
}

test('on a phone every control is a fingertip, and nothing lies over START, A, X or the stick in any state', async () => {
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const where = `${width}x${height}`;
    const context = await browser.newContext({ viewport: { width, height }, hasTouch: true, isMobile: true });
    const { page, errors, warnings } = await openPage(context, base + '?clock=virtual&timer-start=0&frames=300');
    await started(page);
    const states = [
      ['playing', async () => {}],
      ['paused by its button', async () => {
        await page.locator('#pause-toggle').tap();
        await waitFor(page, () => window.quibbo.paused(), null, 5000);
      }],
      ['showing the touch help', async () => {
        await page.locator('#stage').tap();  // goes on
        await waitFor(page, () => !window.quibbo.paused(), null, 5000);
        await page.locator('#help-toggle').tap();
        await waitFor(page, () => window.quibbo.paused(), null, 5000);
      }],
      ['after a round, the replay offered', async () => {
        await page.locator('#stage').tap();
        // (The link as the game's worker shows it once a round has ended.)
        await page.evaluate(() => { document.getElementById('download').hidden = false; window.dispatchEvent(new Event('resize')); });
      }],
      ['with the console off', async () => {
        await waitFor(page, () => window.quibbo.stats.poweredOff !== null, null, 30000);
      }],
    ];
    for (const [state, reach] of states) {
      await reach();
      assert.deepEqual(await smallTargets(page), [], `${where} ${state}: targets under 44x44`);
      assert.deepEqual(await controlsCovered(page), [], `${where} ${state}`);
    }
    // The touch help says how to play by touch, not which keys.
    await page.reload();
    await started(page);
    await page.locator('#help-toggle').tap();
    const said = await page.evaluate(() => document.getElementById('status').textContent);
    assert.match(said, /Drag the round pad/);
    assert.doesNotMatch(said, /Return|Escape/);
    if (shotDir) await page.screenshot({ path: path.join(shotDir, `touch-help-${where}.png`) });
    assert.deepEqual(errors, []);
    assert.deepEqual(warnings, [], `${where}: the console's errors and warnings`);
    await context.close();
  }
});

test('the bar\'s pause and volume buttons work by touch and by the keyboard', async () => {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  const { page, errors } = await openPage(context, base);
  await started(page);
  await page.locator('#pause-toggle').tap();
  await waitFor(page, () => window.quibbo.paused(), null, 5000);
  assert.equal(await page.locator('#pause-toggle').getAttribute('aria-label'), 'Go on');
  await page.locator('#pause-toggle').tap();
  await waitFor(page, () => !window.quibbo.paused(), null, 5000);

  // A finger held on a volume button holds the console's volume button.
  const hand = await fingers(page);
  const kVolumeDown = 0x400000, kVolumeUp = 0x800000;
  for (const [id, bit] of [['#volume-up', kVolumeUp], ['#volume-down', kVolumeDown]]) {
    const b = await centre(page, id);
    await hand.down(1, b.x, b.y);
    await waitFor(page, (want) => window.quibbo.controls().then((c) => c.buttons === want), bit, 2000);
    await hand.up(1);
    await waitFor(page, () => window.quibbo.controls().then((c) => c.buttons === 0), null, 2000);
  }
  // Enter on the focused button is one press of it, seen by the game's next read.
  await page.evaluate(() => {
    window.pressesSeen = 0;
    const look = () => window.quibbo.controls().then((c) => { if (c.buttons === 0x800000) ++window.pressesSeen; setTimeout(look, 5); });
    look();
  });
  await page.locator('#volume-up').focus();
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.pressesSeen > 0, null, 3000);
  await waitFor(page, () => window.quibbo.controls().then((c) => c.buttons === 0), null, 2000);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the keyboard reaches every control, a key for a link or a button stays theirs, and changes are announced', async () => {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const { page, lines, errors, warnings } = await openPage(context, base + '?trace');
  await started(page);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return { role: c.getAttribute('role'), label: c.getAttribute('aria-label'), fallback: c.textContent.trim() };
  });
  assert.equal(canvas.role, 'img');
  assert.ok(canvas.label && canvas.fallback, 'the canvas has a label and words for a browser without it');

  // Tab visits every control shown, in order, and comes round again.
  await page.evaluate(() => { document.getElementById('download').hidden = false; });
  const shown = await page.evaluate(() => [...document.querySelectorAll('button, a[href]')]
    .filter((e) => e.getClientRects().length > 0 && e.tabIndex >= 0).map((e) => e.id));
  const visited = [];
  for (let i = 0; i < shown.length; ++i) {
    await page.keyboard.press('Tab');
    visited.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(visited.sort(), [...shown].sort());
  assert.ok(shown.includes('help-toggle') && shown.includes('notices') && shown.includes('download'));

  // Enter on the focused key help's switch works it, and START stays unpressed.
  await page.locator('#help-toggle').focus();
  const expanded = await page.locator('#help-toggle').getAttribute('aria-expanded');
  await page.keyboard.down('Enter');
  await sleep(200);
  assert.deepEqual(await page.evaluate(() => window.quibbo.controls()), { contacts: 0, buttons: 0 }, 'Enter on Keys reached the game');
  await page.keyboard.up('Enter');
  assert.notEqual(await page.locator('#help-toggle').getAttribute('aria-expanded'), expanded);
  // Enter on the focused Notices link opens it, and nothing else.
  await page.locator('#notices').focus();
  const [notices] = await Promise.all([context.waitForEvent('page'), page.keyboard.down('Enter')]);
  await sleep(200);
  assert.deepEqual(await page.evaluate(() => window.quibbo.controls()), { contacts: 0, buttons: 0 }, 'Enter on Notices reached the game');
  await page.keyboard.up('Enter');
  await notices.close();
  assert.ok(!lines.some((l) => / state=[36] /.test(l)), 'no round started');

  // Pausing and going on are said through the live region.
  await page.bringToFront();
  await page.locator('#screen').click();
  await page.keyboard.press('p');
  await waitFor(page, () => /PAUSED/.test(document.getElementById('announce').textContent), null, 3000);
  assert.equal(await page.evaluate(() => document.getElementById('announce').getAttribute('aria-live')), 'polite');
  await page.keyboard.press('p');
  await waitFor(page, () => /Playing/.test(document.getElementById('announce').textContent), null, 3000);
  assert.deepEqual(errors, []);
  assert.deepEqual(warnings, [], 'the console\'s errors and warnings');
  await context.close();
});

test('sound refused at the first key plays at the next', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    const Real = window.AudioContext;
    let tries = 0;
    window.AudioContext = function (options) {
      if (++tries === 1) throw new DOMException('not allowed yet', 'NotAllowedError');
      return new Real(options);
    };
  });
  await page.goto(base);
  await started(page);
  await page.keyboard.press('ShiftLeft');
  await waitFor(page, () => /No sound.*try again/.test(document.getElementById('prompt').textContent) &&
                            !document.getElementById('prompt').hidden, null, 5000);
  await page.keyboard.press('ShiftLeft');
  await waitFor(page, () => window.quibbo.stats.audio.started && window.quibbo.stats.audio.callbacks > 0, null, 10000);
  assert.ok(await page.evaluate(() => document.getElementById('prompt').hidden), 'the refusal is gone once the sound plays');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a first visit shows it loading and fetches the program once; a returning one comes from what is kept', async () => {
  let letProgramGo;
  const programHeld = new Promise((resolve) => { letProgramGo = resolve; });
  const proxy = await countingProxy(base, { pattern: /\.wasm$/, until: programHeld });
  const context = await browser.newContext();
  try {
    const { page, errors } = await openPage(context, proxy.url);
    // While the program is on its way: the loading line and its bar, over the picture's place.
    await waitFor(page, () => {
      const e = document.getElementById('loading');
      return e.getClientRects().length > 0 && /Loading quibbo/.test(e.textContent);
    }, null, 5000);
    const box = await page.evaluate(() => {
      const r = (id) => { const b = document.getElementById(id).getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; };
      return { loading: r('loading'), stage: r('stage') };
    });
    assert.ok(box.loading.w > 0 && box.loading.x >= box.stage.x - 0.5 && box.loading.x + box.loading.w <= box.stage.x + box.stage.w + 0.5,
              `the loading line is in the picture's place: ${JSON.stringify(box)}`);
    letProgramGo();
    await started(page);
    assert.ok(await page.evaluate(() => document.getElementById('loading').hidden), 'the title replaces the loading line');
    await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 20000);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await sleep(500);
    const first = countsSince(proxy.counts);
    assert.equal(first.programs, 1, `the program downloaded once: ${JSON.stringify(first.requests)}`);

    // Again, online: the program files come from the service worker's copies;
    // only the shell is asked after (and is "not modified").
    const from = proxy.counts.requests.length;
    await page.reload();
    await started(page);
    const again = countsSince(proxy.counts, from);
    assert.equal(again.requests.filter((r) => /\.(js|wasm)$/.test(r.url) && !/sw\.js$/.test(r.url)).length, 0,
                 `nothing of the program from the network: ${JSON.stringify(again.requests)}`);
    assert.ok(again.bytes < 100000, `${again.bytes} bytes from the network`);
    assert.deepEqual(errors, []);
  } finally {
    letProgramGo();
    await context.close();
    proxy.server.close();
  }
});

test('each failure to start says so in the page\'s words', async () => {
  // Builds with the program missing and damaged.
  const copies = [];
  const copyWith = (change) => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-broken-'));
    for (const f of fs.readdirSync(distDir)) fs.copyFileSync(path.join(distDir, f), path.join(root, f));
    const wasm = fs.readdirSync(root).find((f) => f.endsWith('.wasm'));
    change(path.join(root, wasm));
    copies.push(root);
    return root;
  };
  const missing = await serve({ '/': copyWith((wasm) => fs.rmSync(wasm)) });
  const damaged = await serve({ '/': copyWith((wasm) => {
    const bytes = fs.readFileSync(wasm);
    fs.writeFileSync(wasm, bytes.subarray(0, bytes.length >> 1));
  }) });
  const cases = [
    { name: 'the program missing', url: missing.url, notice: /program .* is missing from the server \(404/ },
    { name: 'the program damaged', url: damaged.url, notice: /program .* arrived damaged and cannot run/ },
    { name: 'no WebAssembly', url: base, init: () => { delete window.WebAssembly; }, notice: /needs WebAssembly/ },
  ];
  try {
    for (const c of cases) {
      const context = await browser.newContext();
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      if (c.init) await page.addInitScript(c.init);
      await page.goto(c.url);
      await waitFor(page, () => !document.getElementById('notice').hidden, null, 20000)
        .catch(() => { throw new Error(`${c.name}: no notice`); });
      const shown = await page.evaluate(() => ({
        notice: document.getElementById('status').textContent,
        loading: document.getElementById('loading').hidden,
      }));
      assert.match(shown.notice, c.notice, c.name);
      assert.ok(shown.loading, `${c.name}: the loading line is gone`);
      assert.deepEqual(errors, [], c.name);
      await context.close();
    }
    // Scripts off: the page says it needs them, and asks for no key.
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(base);
    assert.match(await page.locator('#no-script').innerText(), /JavaScript.*turned off/s);
    assert.equal(await page.locator('#loading').isVisible(), false);
    assert.equal(await page.locator('#bar').isVisible(), false);
    assert.equal(await page.locator('#stage').isVisible(), false, 'the canvas\'s fallback words');
    await context.close();
  } finally {
    missing.server.close();
    damaged.server.close();
    for (const root of copies) fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a browser that refuses the page storage is told, and the game plays on', async () => {
  // A build whose game worker finds no IndexedDB (as a browser with storage
  // turned off for the site).
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-nostorage-'));
  for (const f of fs.readdirSync(distDir)) fs.copyFileSync(path.join(distDir, f), path.join(root, f));
  const worker = fs.readdirSync(root).find((f) => /^quibbo\..*\.js$/.test(f));
  const script = fs.readFileSync(path.join(root, worker), 'utf8');
  fs.writeFileSync(path.join(root, worker), "Object.defineProperty(self, 'indexedDB', { value: undefined });\n" + script);
  const own = await serve({ '/': root });
  const context = await browser.newContext();
  try {
    const { page, errors } = await openPage(context, own.url);
    await started(page);
    await waitFor(page, () => /refuses this page storage/.test(document.getElementById('prompt').textContent) &&
                              !document.getElementById('prompt').hidden, null, 10000);
    await waitFor(page, () => /refuses/.test(document.getElementById('announce').textContent), null, 3000);
    const flips = await page.evaluate(() => window.quibbo.stats.flips);
    await waitFor(page, (f) => window.quibbo.stats.flips > f + 10, flips, 10000);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    own.server.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
