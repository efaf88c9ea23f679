// The browser form in headless Chromium, against the PC build's reference
// outputs (made by scripts/check-web):
//   node tests/frontends/web/page_check.js DIST_DIR REFERENCE_DIR [PC_QUIBBO]
// REFERENCE_DIR holds title.txt and frame-000040.png (the PC's first 40 flips
// with --timer-start 0), round.txt (--hash of tests/frontends/web/round.txt),
// q1scores.dat (the score file that run saved) and short.qrp (the PC's
// replay of the first flips of tests/frontends/web/round.txt). PC_QUIBBO, the PC build,
// gives its verdict on the replay downloaded from the page and on those
// dropped on it.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { chromium } = require('playwright-core');
const { serve } = require('../../../frontends/web/serve.js');

const [distDir, referenceDir, pcQuibbo] = process.argv.slice(2);
if (!distDir || !referenceDir) {
  console.error('usage: node tests/frontends/web/page_check.js DIST_DIR REFERENCE_DIR [PC_QUIBBO]');
  process.exit(2);
}
const kTitleFlips = 40;
const kHashLine = /^\d+ \d+ [0-9a-f]{8}$/;

let server, base, browser, context;

before(async () => {
  ({ server, url: base } = await serve({
    '/': distDir, '/tests/': __dirname, '/reference/': referenceDir,
  }));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  context = await browser.newContext();  // a fresh profile: no stored score file
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A page with its console lines and errors collected.
async function openPage(query, init) {
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const lines = [];
  const errors = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + query);
  return { page, lines, errors };
}

function stats(page) { return page.evaluate(() => window.quibbo && window.quibbo.stats); }

async function waitFor(page, condition, arg, timeout) {
  await page.waitForFunction(condition, arg, { timeout, polling: 50 });
}

// Waits until a console line of the page matches (lines are collected from
// the start, so a line that came before the wait began counts too).
async function waitForLine(lines, pattern, timeout) {
  const end = Date.now() + timeout;
  while (!lines.some((l) => pattern.test(l))) {
    if (Date.now() > end) throw new Error(`no console line matched ${pattern} in ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The PC build's verdict on a replay file: its exit status and output.
function pcVerdict(file) {
  const run = spawnSync(pcQuibbo, ['--replay', file, '--headless'], { encoding: 'utf8', timeout: 120000 });
  return { status: run.status, out: (run.stdout + run.stderr).trim() };
}

// A replay file (header of 32 bytes, payload stored or zlib-packed, the frames'
// CRC-32s last) with the CRC of one frame (counted from 1) changed.
const kReplayHeader = 32, kPackingAt = 6, kFramesAt = 16, kPackedSizeAt = 28;
function tamperFrame(file, frame) {
  const packed = file[kPackingAt] === 1;
  const payload = Buffer.from(packed ? zlib.inflateSync(file.subarray(kReplayHeader)) : file.subarray(kReplayHeader));
  const frames = file.readUInt32LE(kFramesAt);
  payload[payload.length - 4 * frames + 4 * (frame - 1)] ^= 1;
  const body = packed ? zlib.deflateSync(payload) : payload;
  const out = Buffer.concat([file.subarray(0, kReplayHeader), body]);
  out.writeUInt32LE(body.length, kPackedSizeAt);
  return out;
}

function referenceHashes(name) {
  return fs.readFileSync(path.join(referenceDir, name), 'utf8').split('\n').filter((l) => kHashLine.test(l));
}

test('the page shows the title, START leads to play, and the music starts with the key', async () => {
  const { page, lines, errors } = await openPage('?trace');
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 30, null, 30000);
  assert.ok(lines.some((l) => / state=1 /.test(l)), 'the title state');
  const picture = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return { colours: colours.size, prompt: !document.getElementById('prompt').hidden };
  });
  assert.ok(picture.colours > 100, `the canvas shows a picture (${picture.colours} colours)`);
  assert.ok(picture.prompt, 'the page asks for a key before sound');
  assert.equal((await stats(page)).audio.callbacks, 0, 'no sound before a key');

  await page.keyboard.down('Enter');
  await page.waitForTimeout(150);
  await page.keyboard.up('Enter');
  await waitFor(page, () => window.quibbo.stats.audio.callbacks > 0, null, 10000);
  // The slide into play takes 107 frames, about 3.6 s.
  await waitForLine(lines, / state=3 /, 20000);
  assert.ok(await page.evaluate(() => document.getElementById('prompt').hidden), 'the prompt is gone');
  // The music starts near the end of the slide: the co-processor decodes it on
  // the page's thread and the worklet plays it.
  await waitFor(page, () => window.quibbo.stats.audio.played > 22050 && window.quibbo.stats.audio.peak > 1000,
                null, 15000);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Z shows the scores, a game pad\'s Start leads to play, and a held Escape powers off', async () => {
  // A standard-mapping pad in place of the browser's, with nothing pressed yet.
  const { page, lines, errors } = await openPage('?trace', () => {
    window.checkPad = {
      id: 'check pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
      axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
    };
    navigator.getGamepads = () => [window.checkPad, null, null, null];
  });
  const state = (n, timeout) => waitForLine(lines, new RegExp(` state=${n} `), timeout);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 10, null, 30000);
  await page.keyboard.down('z');
  await state(5, 10000);
  await page.keyboard.up('z');
  await state(4, 20000);
  await page.evaluate(() => { window.checkPad.buttons[9] = { pressed: true, value: 1 }; });
  await state(6, 10000);
  await page.evaluate(() => { window.checkPad.buttons[9] = { pressed: false, value: 0 }; });
  await page.keyboard.down('Escape');
  await waitFor(page, () => window.quibbo.stats.poweredOff !== null, null, 10000);
  await page.keyboard.up('Escape');
  assert.ok(lines.some((l) => / state=[26] /.test(l)));
  assert.deepEqual(errors, []);
  await page.close();
});

test('the first flips are the PC build\'s frames, and power-off says how to start again', async () => {
  const { page, lines, errors } = await openPage(`?clock=virtual&timer-start=0&frames=${kTitleFlips}&hash`);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.poweredOff !== null, null, 30000);
  assert.deepEqual(lines.filter((l) => kHashLine.test(l)), referenceHashes('title.txt'));

  // The canvas holds the last frame; the PC's PNG of it has the same pixels.
  const mismatch = await page.evaluate(async (file) => {
    const c = document.getElementById('screen');
    const shown = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const bitmap = await createImageBitmap(await (await fetch(file)).blob());
    const expected = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    expected.drawImage(bitmap, 0, 0);
    const want = expected.getImageData(0, 0, bitmap.width, bitmap.height).data;
    if (want.length !== shown.length) return `size ${bitmap.width}x${bitmap.height}`;
    for (let i = 0; i < want.length; ++i)
      if (want[i] !== shown[i]) return `pixel ${(i >> 2) % 320},${Math.floor((i >> 2) / 320)}`;
    return null;
  }, `/reference/frame-${String(kTitleFlips).padStart(6, '0')}.png`);
  assert.equal(mismatch, null, 'the canvas equals the PC\'s frame');

  const status = await page.evaluate(() => document.getElementById('status').textContent);
  assert.match(status, /console is off/);
  await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a session with a pause gives the PC\'s frames: the game cannot tell', async () => {
  const { page, lines, errors } = await openPage(`?clock=virtual&timer-start=0&frames=${kTitleFlips}&hash`);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  await page.keyboard.press('p');
  await waitFor(page, () => window.quibbo.paused(), null, 5000);
  // The page says paused as soon as it asks; a flip the worker had already
  // posted may still arrive, so the count is read once the worker has held.
  await page.waitForTimeout(300);
  const pausedAt = await page.evaluate(() => window.quibbo.stats.flips);
  assert.ok(pausedAt < kTitleFlips, `paused at flip ${pausedAt}`);
  await page.waitForTimeout(700);
  assert.equal(await page.evaluate(() => window.quibbo.stats.flips), pausedAt);
  await page.keyboard.press('p');
  await waitFor(page, () => window.quibbo.stats.poweredOff !== null, null, 30000);
  assert.deepEqual(lines.filter((l) => kHashLine.test(l)), referenceHashes('title.txt'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a whole round plays as on the PC, its replay downloads, and its saved score is still there after a reload', async () => {
  const { page, lines, errors } = await openPage('?clock=virtual&timer-start=0&fast&hash&input=/tests/round.txt');
  await waitFor(page, () => window.quibbo && window.quibbo.stats.poweredOff !== null, null, 300000);
  assert.deepEqual(lines.filter((l) => kHashLine.test(l)), referenceHashes('round.txt'));
  await waitFor(page, () => window.quibbo.stats.saves >= 1, null, 10000);
  // A saved score asks the browser to keep the page's storage.
  await waitFor(page, () => window.quibbo.stats.storagePersisted !== null, null, 10000);

  // The round's replay, downloaded as a player does from the powered-off page,
  // is one the PC build verifies.
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 10000 }),
    page.locator('#download').click(),
  ]);
  const saved = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-round-')), download.suggestedFilename());
  await download.saveAs(saved);
  const file = fs.readFileSync(saved);
  assert.equal(file.subarray(0, 4).toString('latin1'), 'QBRP');
  assert.equal(file[kPackingAt], 1, 'packed as the PC packs');
  if (pcQuibbo) assert.deepEqual(pcVerdict(saved), { status: 0, out: 'verified' });
  fs.rmSync(path.dirname(saved), { recursive: true, force: true });

  await page.goto(base);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  const scores = await page.evaluate(() => window.quibbo.readScores());
  assert.equal(scores, fs.readFileSync(path.join(referenceDir, 'q1scores.dat'), 'utf8'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a replay dropped on the page plays there: verified, or the frame where a tampered one differs', async () => {
  const good = fs.readFileSync(path.join(referenceDir, 'short.qrp'));
  const kTampered = 30;
  const cases = [
    { name: 'as recorded', file: good, verdict: 'verified', notice: /replay verified/ },
    { name: 'tampered', file: tamperFrame(good, kTampered), verdict: `diverged at frame ${kTampered}`, notice: /replay diverged/ },
  ];
  const { page, lines, errors } = await openPage('');
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  for (const c of cases) {
    if (pcQuibbo) {
      const copy = path.join(os.tmpdir(), `quibbo-dropped-${process.pid}.qrp`);
      fs.writeFileSync(copy, c.file);
      const pc = pcVerdict(copy);
      fs.rmSync(copy, { force: true });
      assert.equal(pc.out, c.verdict, `${c.name}: the PC's verdict`);
    }
    // A file dropped on the picture, as from a file manager (the page with
    // the last replay's verdict takes the next one too).
    lines.length = 0;
    await Promise.all([
      page.waitForNavigation({ timeout: 10000 }),
      page.evaluate((bytes) => {
        const files = new DataTransfer();
        files.items.add(new File([new Uint8Array(bytes)], 'session.qrp'));
        document.getElementById('stage').dispatchEvent(
          new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
      }, [...c.file]),
    ]);
    await waitFor(page, () => window.quibbo && window.quibbo.stats.poweredOff !== null, null, 30000);
    assert.ok(lines.includes(c.verdict), `${c.name}: '${c.verdict}' among ${JSON.stringify(lines.slice(-3))}`);
    assert.match(await page.evaluate(() => document.getElementById('status').textContent), c.notice, c.name);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('F5 saves the console and F9 puts it back: the frames after a load are those after the save, also after a reload', async () => {
  const kSaveAt = 20, kLoadAt = 60, kAfter = 30;
  const { page, lines, errors } = await openPage('?clock=virtual&timer-start=0&hash');
  const hashes = () => lines.filter((l) => kHashLine.test(l)).map((l) => l.split(' '));
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  await page.keyboard.press('F9');
  await waitFor(page, () => window.quibbo.stats.states.failed === 1, null, 5000);
  assert.match(await page.evaluate(() => document.getElementById('prompt').textContent), /No state saved yet/);

  await waitFor(page, (n) => window.quibbo.stats.flips >= n, kSaveAt, 30000);
  await page.keyboard.press('F5');
  await waitFor(page, () => window.quibbo.stats.states.saved === 1, null, 5000);
  await waitFor(page, (n) => window.quibbo.stats.flips >= n, kLoadAt, 30000);
  const beforeLoad = hashes();
  await page.keyboard.press('F9');
  await waitFor(page, () => window.quibbo.stats.states.loaded === 1, null, 5000);
  await waitFor(page, (n) => window.quibbo.stats.flips >= n, kLoadAt + kAfter, 30000);
  // Each flip is counted by the console: after the load the count goes on from
  // the saved one, with the same frames.
  const seen = new Map(beforeLoad.map(([flip, us, crc]) => [flip, `${us} ${crc}`]));
  const again = hashes().slice(beforeLoad.length).filter(([flip]) => seen.has(flip));
  assert.ok(again.length >= kAfter / 2, `${again.length} flips played again after the load`);
  for (const [flip, us, crc] of again) assert.equal(`${us} ${crc}`, seen.get(flip), `flip ${flip} after the load: its time and frame`);
  const savedAt = Number(again[0][0]);
  assert.ok(savedAt > kSaveAt - 5 && savedAt <= kLoadAt, `the load went back to flip ${savedAt}`);

  // From the pause's own buttons: the console stays paused after saving.
  await page.keyboard.press('p');
  await waitFor(page, () => window.quibbo.paused(), null, 5000);
  await page.locator('#quick-save').click();
  await waitFor(page, () => window.quibbo.stats.states.saved === 2, null, 5000);
  const held = await page.evaluate(() => window.quibbo.stats.flips);
  await page.waitForTimeout(400);
  assert.ok(await page.evaluate((f) => window.quibbo.paused() && window.quibbo.stats.flips <= f + 1, held));

  // The state outlives the page: loaded after a reload, the frames go on as
  // they went on from it before.
  await page.keyboard.press('p');
  await waitFor(page, (f) => window.quibbo.stats.flips >= f + 20, held, 30000);
  const firstRun = new Map(hashes().map(([flip, us, crc]) => [flip, `${us} ${crc}`]));
  lines.length = 0;
  await page.reload();
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  await page.keyboard.press('F9');
  await waitFor(page, () => window.quibbo.stats.states.loaded === 1, null, 5000);
  await waitFor(page, (f) => window.quibbo.stats.flips >= f + 15, held, 30000);
  const replayed = hashes().filter(([flip]) => Number(flip) > held + 2 && firstRun.has(flip));
  assert.ok(replayed.length >= 10, `${replayed.length} flips after the reload's load`);
  for (const [flip, us, crc] of replayed) assert.equal(`${us} ${crc}`, firstRun.get(flip), `flip ${flip} after the reload's load`);
  assert.deepEqual(errors, []);
  await page.close();
});

// A file dropped on the picture, as from a file manager (bytes, or a size:
// a song file's magic and zeros up to it).
function dropFile(page, bytes, name) {
  return page.evaluate(([data, fileName]) => {
    const files = new DataTransfer();
    const contents = new Uint8Array(data);
    if (typeof data === 'number') contents.set([0x51, 0x53, 0x4e, 0x47]);
    files.items.add(new File([contents], fileName));
    document.getElementById('stage').dispatchEvent(
      new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
  }, [typeof bytes === 'number' ? bytes : [...bytes], name]);
}
const reference = (name) => fs.readFileSync(path.join(referenceDir, name));
const sha256 = (bytes) => require('crypto').createHash('sha256').update(bytes).digest('hex');

test('a player\'s song: bad files refused in one line, a track opened made into the PC\'s song, kept and offered again', async () => {
  const songContext = await browser.newContext();  // the song chosen last plays at the next visit: a profile of its own
  const page = await songContext.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  const prompt = () => page.evaluate(() => document.getElementById('prompt').textContent);

  const song = reference('pc.qsong');
  const cases = [
    { name: 'mono.ogg', bytes: reference('mono.ogg'), said: /^quibbo: mono\.ogg: a 22050 Hz mono track; the page makes songs of 44,100 Hz stereo tracks only/ },
    { name: 'cut.qsong', bytes: song.subarray(0, song.length - 5000), said: /^quibbo: cut\.qsong: \S/ },
    { name: 'notes.txt', bytes: Buffer.from('not music\n'), said: /^quibbo: notes\.txt: not a song file \(\.qsong\) nor an Ogg Vorbis track/ },
    { name: 'huge.qsong', bytes: 80 << 20, said: /^quibbo: huge\.qsong: more than \d+ bytes, too large$/ },
  ];
  for (const [i, c] of cases.entries()) {
    const flips = (await stats(page)).flips;
    await dropFile(page, c.bytes, c.name);
    await waitFor(page, (n) => window.quibbo.stats.songs.refused === n, i + 1, 30000);
    const said = await prompt();
    assert.match(said, c.said, c.name);
    assert.ok(!said.includes('\n'), `${c.name}: one line`);
    // The game as it was: the same session, going on.
    await waitFor(page, (n) => window.quibbo.stats.flips > n + 10, flips, 10000);
    assert.equal((await stats(page)).songs.playing, '', c.name);
  }

  // A 44,100 Hz stereo track opened from the bar becomes the very song the
  // PC's --make-song makes of it, and the console powers on with it.
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#song-open').click()]);
  await chooser.setFiles(path.join(referenceDir, 'track.ogg'));
  await waitFor(page, () => window.quibbo.stats.songs.kept === 1, null, 60000);
  assert.equal((await stats(page)).songs.playing, sha256(song), 'the same bytes as the PC\'s');
  await waitFor(page, () => window.quibbo.stats.flips >= 5, null, 30000);
  // Its round plays with sound (START, the slide into play, its music).
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.quibbo.stats.audio.played > 44100 && window.quibbo.stats.audio.peak > 1000, null, 20000);
  // Each song keeps its own quick state: the built-in song has none yet.
  await page.keyboard.press('F5');
  await waitFor(page, () => window.quibbo.stats.states.saved === 1, null, 5000);

  // Kept: after a reload it plays again, and the pause offers it beside the built-in song.
  await page.reload();
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  assert.equal((await stats(page)).songs.playing, sha256(song), 'the song chosen last plays again');
  await page.keyboard.press('p');
  await page.locator('#song-menu').click();
  await waitFor(page, () => document.querySelectorAll('#song-list button[data-song]').length === 2, null, 5000);
  const offered = await page.evaluate(() => [...document.querySelectorAll('#song-list button[data-song]')].map(
    (b) => `${b.textContent} ${b.getAttribute('aria-pressed')}`));
  assert.deepEqual(offered, ['Built-in song false', 'track true']);
  await page.locator('#song-list button', { hasText: 'Built-in song' }).click();
  await waitFor(page, () => window.quibbo.stats.songs.playing === '' && window.quibbo.stats.flips >= 5, null, 30000);
  await page.keyboard.press('F9');
  await waitFor(page, () => window.quibbo.stats.states.failed === 1, null, 5000);
  assert.match(await prompt(), /^No state saved yet for this song/);
  assert.deepEqual(errors, []);
  await songContext.close();
});

test('a song dropped on the page plays its round as the PC does, keeps its own score and best round (until forgotten with them), and the round\'s replay names the song', async () => {
  const songContext = await browser.newContext();
  const page = await songContext.newPage();
  const lines = [];
  const errors = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + '?clock=virtual&timer-start=0&fast&hash&input=/tests/song_round.txt');
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  const song = reference('pc.qsong');
  await dropFile(page, song, 'shared.qsong');
  await waitFor(page, () => window.quibbo.stats.songs.taken === 1, null, 30000);
  await waitFor(page, () => window.quibbo.stats.poweredOff !== null && window.quibbo.stats.flips >= 1000, null, 120000);
  await waitFor(page, () => window.quibbo.stats.saves >= 1, null, 10000);
  const songScores = reference('song-scores.dat').toString('utf8');
  assert.equal(await page.evaluate(() => window.quibbo.readScores()), songScores, 'the song\'s own score file, as the PC saved it');
  // The song's session: the hash lines from its first flip on.
  const hashes = lines.filter((l) => kHashLine.test(l));
  const songHashes = hashes.slice(hashes.map((l) => l.split(' ')[0]).lastIndexOf('1'));
  assert.deepEqual(songHashes, referenceHashes('song.txt'), 'the PC\'s frames with --song');
  const builtIn = referenceHashes('round.txt').slice(0, songHashes.length);
  assert.notDeepEqual(songHashes.map((l) => l.split(' ')[2]), builtIn.map((l) => l.split(' ')[2]),
                      'another round than the built-in song\'s');

  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 10000 }),
    page.locator('#download').click(),
  ]);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quibbo-song-round-'));
  const saved = path.join(dir, 'round.qrp');
  await download.saveAs(saved);
  if (pcQuibbo) {
    const songFile = path.join(dir, 'song.qsong');
    fs.writeFileSync(songFile, song);
    const verdict = (args) => {
      const run = spawnSync(pcQuibbo, ['--replay', saved, '--headless', ...args], { encoding: 'utf8', timeout: 120000 });
      return { status: run.status, out: (run.stdout + run.stderr).trim() };
    };
    assert.deepEqual(verdict(['--song', songFile]), { status: 0, out: 'verified' });
    const without = verdict([]);
    assert.notEqual(without.status, 0);
    assert.ok(without.out.includes(`a round of the song ${sha256(song)}`), without.out);
  }
  // Dropped on the page, it plays with the song (chosen last, so it plays
  // again); with the built-in song chosen it is refused, naming its song.
  const replay = fs.readFileSync(saved);
  fs.rmSync(dir, { recursive: true, force: true });
  lines.length = 0;
  await Promise.all([page.waitForNavigation({ timeout: 10000 }), dropFile(page, replay, 'round.qrp')]);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.poweredOff !== null, null, 120000);
  assert.ok(lines.includes('verified'), JSON.stringify(lines.slice(-3)));
  assert.match(await page.evaluate(() => document.getElementById('status').textContent), /replay verified/);
  assert.equal(await page.evaluate(() => window.quibbo.readScores()), songScores, 'the song\'s score, kept');
  await page.evaluate(() => localStorage.setItem('quibbo.song', ''));
  await page.reload();
  await waitFor(page, () => /dropped replay is a round of the song/.test(document.getElementById('status').textContent),
                null, 30000);
  assert.match(await page.evaluate(() => document.getElementById('status').textContent),
               new RegExp(`^quibbo: the dropped replay is a round of the song ${sha256(song).slice(0, 16)}, not of the one playing`));
  // The song's round is kept as its best: with the song chosen, it plays back from there.
  await page.evaluate((name) => localStorage.setItem('quibbo.song', name), sha256(song));
  lines.length = 0;
  await page.goto(base + '?replay=best');
  await waitFor(page, () => window.quibbo && window.quibbo.stats.poweredOff !== null, null, 120000);
  assert.ok(lines.includes('verified'), `the best round: ${JSON.stringify(lines.slice(-3))}`);

  // Forgotten with its scores and replays: its score table, its best round
  // and the round kept of it go (the dropped replay is the page's own).
  await page.goto(base);
  await waitFor(page, (name) => window.quibbo && window.quibbo.stats.songs.playing === name && window.quibbo.stats.flips >= 5,
                sha256(song), 30000);
  await page.keyboard.press('p');
  await page.locator('#song-menu').click();
  await page.locator('#song-list button[aria-label="Forget the song track"]').click();
  await page.locator('#song-list button', { hasText: 'Forget with scores & replays' }).click();
  await waitFor(page, () => window.quibbo.stats.songs.filesRemoved === 3 && window.quibbo.stats.songs.playing === '', null, 30000);
  await page.evaluate(([bytes, name]) => quibboSongStore.keep({ name, title: 'track', seconds: 20, file: new Uint8Array(bytes) })
    .then(() => localStorage.setItem('quibbo.song', name)), [[...song], sha256(song)]);
  await page.goto(base + '?replay=best');
  await waitFor(page, () => /no best round of the song playing/.test(document.getElementById('status').textContent), null, 30000);
  await page.goto(base);
  await waitFor(page, (name) => window.quibbo && window.quibbo.stats.songs.playing === name && window.quibbo.stats.flips >= 5,
                sha256(song), 30000);
  assert.equal(await page.evaluate(() => window.quibbo.readScores()), null, 'opened again, the song has no scores');
  assert.deepEqual(errors, []);
  await songContext.close();
});

test('a song the browser\'s storage refuses is said, and plays anyway', async () => {
  const songContext = await browser.newContext();
  // The page's own store (the game's worker keeps its data folder apart) is full.
  await songContext.addInitScript(() => {
    IDBObjectStore.prototype.put = function () { throw new DOMException('the storage is full', 'QuotaExceededError'); };
  });
  const page = await songContext.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  const song = reference('pc.qsong');
  await dropFile(page, song, 'shared.qsong');
  await waitFor(page, () => window.quibbo.stats.songs.notKept === 1 && window.quibbo.stats.flips >= 5, null, 30000);
  assert.equal((await stats(page)).songs.playing, sha256(song));
  assert.match(await page.evaluate(() => document.getElementById('prompt').textContent),
               /^The browser refused to keep the song "track" \(the storage is full\): it plays now/);
  await page.reload();
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  assert.equal((await stats(page)).songs.playing, '', 'not kept: the built-in song at the next visit');
  assert.deepEqual(errors, []);
  await songContext.close();
});

test('a kept song that turns out bad at power-on is said in one line and not chosen again', async () => {
  const songContext = await browser.newContext();
  const page = await songContext.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  // Its stored bytes damaged: a song file cut short, under the name it was kept by.
  const song = reference('pc.qsong');
  await page.evaluate(([bytes, name]) => quibboSongStore.keep({ name, title: 'track', seconds: 20, file: new Uint8Array(bytes) })
    .then(() => localStorage.setItem('quibbo.song', name)), [[...song.subarray(0, 1000)], sha256(song)]);
  await page.reload();
  await waitFor(page, () => /the song kept/.test(document.getElementById('status').textContent), null, 30000);
  const said = await page.evaluate(() => document.getElementById('status').textContent);
  assert.match(said, /^quibbo: the song kept: \S.*\. Reload the page to play the built-in song\.$/);
  assert.ok(!said.includes('\n'));
  await page.reload();
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
  assert.equal((await stats(page)).songs.playing, '');
  assert.deepEqual(errors, []);
  await songContext.close();
});

test('every kept song is offered, the last played first; the song playing is named; a song forgotten gives its storage back', async (t) => {
  const songContext = await browser.newContext();
  // What the live region says, in order.
  await songContext.addInitScript(() => {
    window.announced = [];
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver(() => {
        const text = document.getElementById('announce').textContent;
        if (text) window.announced.push(text);
      }).observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });
    });
  });
  const page = await songContext.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base);
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  const playing = () => page.evaluate(() => ({
    title: document.title, bar: document.getElementById('song-now').textContent, announced: window.announced.slice(),
  }));
  assert.equal((await playing()).title, 'LEVEL ONE \u00b7 quibbo', 'the built-in song as the title screen calls it');

  // More songs than a row of buttons holds, kept one after another: each is
  // a song file under a name of its own.
  const track = reference('pc.qsong');
  const fakeName = (i) => sha256(`kept song ${i}`);
  await page.evaluate(async ([bytes, names]) => {
    for (const [i, name] of names.entries()) {
      await quibboSongStore.keep({ name, title: `Song ${i}`, seconds: 20, file: new Uint8Array(bytes) });
      await new Promise((r) => setTimeout(r, 5));
    }
  }, [[...track], Array.from({ length: 10 }, (_, i) => fakeName(i))]);
  const named = reference('named.qsong');
  await dropFile(page, named, 'night.qsong');
  await waitFor(page, () => window.quibbo.stats.songs.kept === 1 && window.quibbo.stats.flips >= 5, null, 60000);
  await waitFor(page, () => document.title.startsWith('Night Drive'), null, 10000);
  const now = await playing();
  assert.equal(now.title, 'Night Drive \u2013 The Testers \u00b7 quibbo');
  assert.equal(now.bar, '\u266a "Night Drive" by The Testers');
  await waitFor(page, () => window.announced.some((t) => t.includes('Playing "Night Drive" by The Testers.')), null, 5000);
  // Its own quick state, to see whether forgetting it keeps it.
  await page.keyboard.press('F5');
  await waitFor(page, () => window.quibbo.stats.states.saved === 1, null, 5000);

  // The pause's Songs list, once it shows what is wanted (or the assertion
  // says what it shows).
  const offeredNow = () => page.evaluate(() => [...document.querySelectorAll('#song-list button[data-song]')].map((b) => b.textContent));
  const openSongs = async (want) => {
    if (!(await page.evaluate(() => window.quibbo.paused()))) await page.keyboard.press('p');
    await waitFor(page, () => window.quibbo.paused(), null, 5000);
    if (await page.evaluate(() => document.getElementById('song-list').hidden)) await page.locator('#song-menu').click();
    if (!want) return;
    await waitFor(page, (w) => JSON.stringify([...document.querySelectorAll('#song-list button[data-song]')]
      .map((b) => b.textContent)) === JSON.stringify(w), want, 5000).catch(() => {});
    assert.deepEqual(await offeredNow(), want);
  };
  const songs = Array.from({ length: 10 }, (_, i) => `Song ${9 - i}`);
  await openSongs(['Built-in song', 'Night Drive \u2013 The Testers', ...songs]);
  const list = await page.evaluate(() => {
    const box = document.getElementById('song-list');
    return { scrolls: box.scrollHeight > box.clientHeight && getComputedStyle(box).overflowY === 'auto',
             forgets: [...box.querySelectorAll('button.forget')].map((b) => b.getAttribute('aria-label')) };
  });
  assert.ok(list.scrolls, 'the list scrolls');
  assert.deepEqual(list.forgets, ['Night Drive', ...songs].map((s) => `Forget the song ${s}`));

  // Played, a song comes first.
  await page.locator('#song-list button', { hasText: 'Song 0' }).click();
  await waitFor(page, (name) => window.quibbo.stats.songs.playing === name && window.quibbo.stats.flips >= 5, fakeName(0), 30000);
  await page.keyboard.press('F5');
  await waitFor(page, () => window.quibbo.stats.states.saved === 2, null, 5000);
  await openSongs(['Built-in song', 'Song 0', 'Night Drive \u2013 The Testers', ...songs.slice(0, 9)]);

  // Forgotten: the song alone (from the keyboard; its quick state stays), and
  // with its scores and replays. The song playing forgotten goes back to the
  // built-in song.
  const estimate = () => page.evaluate(() => navigator.storage.estimate().then((e) => e.usage));
  const before = await estimate();
  const cases = [
    { song: 'Song 0', name: fakeName(0), withScores: false, removed: 0, thenState: 'loaded' },
    { song: 'Night Drive', name: sha256(named), withScores: true, removed: 1, thenState: 'failed' },
  ];
  for (const c of cases) {
    await openSongs();
    await waitFor(page, (song) => document.querySelector(`#song-list button[aria-label="Forget the song ${song}"]`), c.song, 5000);
    const wasPlaying = (await stats(page)).songs.playing === c.name;
    await page.locator(`#song-list button[aria-label="Forget the song ${c.song}"]`).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Keep it', `${c.song}: asked first`);
    await waitFor(page, (song) => window.announced.at(-1).startsWith(`Forget "${song}"?`), c.song, 5000);
    const forgotten = (await stats(page)).songs.forgotten;
    if (c.withScores) await page.locator('#song-list button', { hasText: 'Forget with scores & replays' }).click();
    else {
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
    }
    await waitFor(page, (n) => window.quibbo.stats.songs.forgotten === n + 1, forgotten, 5000);
    if (wasPlaying) {
      await waitFor(page, () => window.quibbo.stats.songs.playing === '' && window.quibbo.stats.flips >= 2, null, 30000);
      await waitFor(page, () => document.title === 'LEVEL ONE \u00b7 quibbo', null, 5000);
    }
    await waitFor(page, (n) => window.quibbo.stats.songs.filesRemoved === n, c.removed, 10000);
    assert.match(await page.evaluate(() => document.getElementById('prompt').textContent),
                 new RegExp(`^The song "${c.song}" is forgotten`), c.song);
  }
  await openSongs(['Built-in song', ...songs.slice(0, 9)]);
  const after = await estimate();
  t.diagnostic(`storage in use: ${before} bytes before forgetting two songs, ${after} after`);
  assert.ok(before - after >= track.length, `storage given back: ${before} -> ${after} bytes`);
  await page.reload();
  await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 2, null, 30000);
  assert.equal((await stats(page)).songs.playing, '', 'a forgotten song is not played at the next visit');

  // Opened again, a song forgotten alone finds its quick state; one forgotten
  // with its scores and replays starts afresh.
  for (const c of cases) {
    await page.evaluate(([name, bytes]) => quibboSongStore.keep({ name, title: 'again', seconds: 20, file: new Uint8Array(bytes) }),
                        [c.name, [...(c.withScores ? named : track)]]);
    await openSongs();
    await waitFor(page, () => [...document.querySelectorAll('#song-list button')].some((b) => b.textContent === 'again'), null, 5000);
    await page.locator('#song-list button', { hasText: 'again' }).click();
    await waitFor(page, (name) => window.quibbo.stats.songs.playing === name && window.quibbo.stats.flips >= 5, c.name, 30000);
    const states = (await stats(page)).states;
    await page.keyboard.press('F9');
    await waitFor(page, ([kind, n]) => window.quibbo.stats.states[kind] === n + 1, [c.thenState, states[c.thenState]], 5000)
      .catch(() => {});
    assert.deepEqual((await stats(page)).states, { ...states, [c.thenState]: states[c.thenState] + 1 },
                     `${c.song} opened again: ${await page.evaluate(() => document.getElementById('prompt').textContent)}`);
    await page.evaluate((name) => quibboSongStore.forget(name), c.name);
  }
  assert.deepEqual(errors, []);
  await songContext.close();
});

test('on a phone a refusal or a notice too long for the bar reads whole: beside the bar, or scrolling through it where there is no room', async () => {
  // (The picture leaves a phone held upright room below the bar; a small one
  // held sideways none.)
  const phones = [
    { size: [360, 640], shown: 'beside' }, { size: [412, 915], shown: 'beside' }, { size: [568, 320], shown: 'scrolling' },
  ];
  const lines = [
    { name: 'mono.ogg', bytes: reference('mono.ogg'), said: /^quibbo: mono\.ogg: a 22050 Hz mono track; .*--make-song converts it\)$/ },
    { name: 'notes.txt', bytes: Buffer.from('not music\n'), said: /^quibbo: notes\.txt: not a song file .*\)$/ },
  ];
  for (const phone of phones) {
    const [width, height] = phone.size;
    const phoneContext = await browser.newContext({ viewport: { width, height }, hasTouch: true, isMobile: true });
    const page = await phoneContext.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(base);
    await waitFor(page, () => window.quibbo && window.quibbo.stats.flips >= 5, null, 30000);
    for (const [i, c] of lines.entries()) {
      await dropFile(page, c.bytes, c.name);
      await waitFor(page, (n) => window.quibbo.stats.songs.refused === n, i + 1, 30000);
      await page.waitForTimeout(100);
      const shown = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const line = document.getElementById('line'), prompt = document.getElementById('prompt');
        const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        const own = box('line');
        return {
          beside: !line.hidden && line.textContent === prompt.textContent && line.scrollHeight <= line.clientHeight &&
                  own.top >= 0 && own.bottom <= innerHeight && own.left >= 0 && own.right <= innerWidth,
          over: line.hidden ? [] : ['stage', 'bar', 'stick', 'buttons'].filter((id) => overlaps(own, box(id))),
          scrolling: prompt.classList.contains('scrolling') && getComputedStyle(prompt).animationName === 'said-scroll' &&
                     Number.parseFloat(prompt.style.getPropertyValue('--shift')) === prompt.clientWidth - prompt.scrollWidth,
          text: prompt.textContent,
        };
      });
      const where = `${c.name} at ${width}x${height}`;
      assert.match(shown.text, c.said, where);
      assert.deepEqual({ beside: shown.beside, scrolling: shown.scrolling },
                       { beside: phone.shown === 'beside', scrolling: phone.shown === 'scrolling' }, where);
      assert.deepEqual(shown.over, [], `${where}: over nothing`);
    }
    assert.deepEqual(errors, []);
    await phoneContext.close();
  }
});
