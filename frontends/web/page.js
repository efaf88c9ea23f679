// The page around the game: the canvas with whole-number scaling beside the key
// help, a touch screen's stick and buttons, pause, the "press a key" prompt and
// Web Audio, the replays' download and drop, players' songs (a file opened or
// dropped, kept by song_store.js, offered over the paused picture), the
// service worker that keeps the
// page for playing offline, and statistics for the page's checks
// (window.quibbo). The game itself runs in a worker (quibbo.js, with
// game_worker.js: the messages between the two are listed there), so that
// nothing the page does holds up its timers.
//
// Launcher options come from the page's address, passed on to the worker:
// ?clock=virtual&timer-start=0 runs with --clock virtual --timer-start 0;
// ?input=FILE fetches an input script from beside the page.

(function () {
  const kWidth = 320, kHeight = 240;
  const kSampleRate = 44100;
  // The build's program files, named by their content (scripts/build-web).
  const kGameScript = '@QUIBBO_GAME@.js';
  const kProgramBytes = Number('@QUIBBO_PROGRAM_BYTES@');

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const bar = document.getElementById('bar');
  const prompt = document.getElementById('prompt');
  const helpToggle = document.getElementById('help-toggle');
  const help = document.getElementById('help');
  const stick = document.getElementById('stick');
  const knob = document.getElementById('knob');
  const buttons = document.getElementById('buttons');
  const notice = document.getElementById('notice');
  const noticeTitle = document.getElementById('notice-title');
  const status = document.getElementById('status');
  const loading = document.getElementById('loading');
  const loadingText = document.getElementById('loading-text');
  const loadingBar = document.getElementById('loading-bar');
  const announcer = document.getElementById('announce');
  const pauseToggle = document.getElementById('pause-toggle');
  const volumeButtons = [document.getElementById('volume-down'), document.getElementById('volume-up')];
  const download = document.getElementById('download');
  const stateButtons = document.getElementById('state-buttons');
  const songOpen = document.getElementById('song-open');
  const songFile = document.getElementById('song-file');
  const songList = document.getElementById('song-list');
  const songActions = document.getElementById('song-actions');
  const songNow = document.getElementById('song-now');
  bar.hidden = false;
  stage.appendChild(loading);  // over the picture's place from now on
  const context = canvas.getContext('2d', { alpha: false });
  const picture = context.createImageData(kWidth, kHeight);

  const stats = {
    flips: 0,
    waits: 0,             // the game's waits ended
    flipTimes: [],        // performance.now() of the latest flips
    frameWork: [],        // milliseconds the game ran (did not wait) in each of those frames
    flipLate: [],         // how long after the vertical-sync edge each flip came (console ms)
    flipConsole: [],      // the console's time at each flip (ms)
    flipOwed: [],         // console time slipped and not yet given back at each flip (ms)
    longestTurn: [],      // the game's longest single turn (resume to wait) in each frame, ms
    latestWake: [],       // the latest a timer woke the game in each frame, ms past its time
    flipAway: [],         // before each flip: how long the page was away from the game, ms
    flipTurn: [],         //   and how long the game's turn ran before it flipped, ms
    soundGap: [],         // the longest time between two hand-offs of sound in each frame, ms
    present: { count: 0, totalMs: 0, maxMs: 0 },  // drawing frames on the canvas
    saves: 0,             // completed copies of the data folder to lasting storage
    drawnAfterFlip: [],   // how long after each flip its frame was drawn, ms
    pauses: 0,
    storagePersisted: null,
    states: { saved: 0, loaded: 0, failed: 0 },  // quick saves and loads done, and refused  // asked for lasting storage: whether the browser granted it
    // Players' songs: the one playing (its name, '' for the built-in song),
    // files made or checked into songs, files refused (and the last line
    // said), songs kept and songs the storage refused.
    // Songs forgotten, and files of theirs the game's worker removed.
    songs: { playing: '', taken: 0, refused: 0, said: '', kept: 0, notKept: 0, forgotten: 0, filesRemoved: 0 },
    poweredOff: null,     // the exit status once the console is off
    // The sound worklet's counts: quanta asked for, times it ran dry, frames of
    // silence for that, frames dropped (too much queued), frames skipped (late:
    // on starting again after running dry, or far too much queued), frames queued now,
    // frames of the game's sound played, and their largest sample.
    audio: { started: false, callbacks: 0, underruns: 0, underrunFrames: 0, dropped: 0, skipped: 0, queued: 0, played: 0, peak: 0 },
    // The worklet's queue at each of its reports: performance.now() and frames.
    queuedTimes: [],
    queuedFrames: [],
    queuedLows: [],  // the fewest frames queued while playing since the report before
    takeGaps: [],  // the longest wait for the game's sound since then (ms)
    catchUps: [],  // how far the card's clock caught up on the wall's since then (ms)
  };
  const kKeptFlipTimes = 16384;  // over nine minutes of flips

  // --- The game's worker ------------------------------------------------------

  // Said to screen readers (the live region): pauses, power-off, failures.
  // Lines said within the same moment are said together, none lost.
  let announcing = [];
  function announce(text) {
    announcing.push(text);
    if (announcing.length > 1) return;
    announcer.textContent = '';
    setTimeout(function () {
      announcer.textContent = announcing.join(' ');
      announcing = [];
    }, 50);
  }

  // A failure to start, in the page's own words, where the picture would be.
  function startFailed(text) {
    loading.hidden = true;
    message(text);
  }

  // Without WebAssembly the game cannot start at all: the worker is not made.
  const canRun = typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
  // The game's worker, made again to power on with another song (as the
  // desktop's launcher starts itself again).
  let game = { postMessage: function () {}, terminate: function () {} };
  function startGame(song) {
    game.terminate();
    game = new Worker(kGameScript);
    game.onmessage = fromGame;
    game.onerror = gameFailed;
    stats.songs.playing = song ? song.name : '';
    if (song) quibboSongStore.played(song.name).catch(function () { /* not kept: not listed either */ });
    if (song) game.postMessage({ options: location.search, song: song.file, songName: song.name }, [song.file.buffer]);
    else game.postMessage({ options: location.search });
  }
  // The song chosen last plays again at the next visit, if it was kept.
  if (canRun) {
    const remembered = readSetting('song', '');
    if (!remembered) startGame(null);
    else quibboSongStore.read(remembered).then(function (file) {
      startGame(file ? { name: remembered, file: file } : null);
    }, function () { startGame(null); });
  }
  let gameRunning = false;  // from its first flip
  let scores = null;        // the score file as the game sees it
  const answers = new Map();  // the checks' questions to the game, by number
  let questions = 0;
  let lastRecord = null;  // the game's latest flip record
  let consoleState = { consoleMs: 0, deviceUnderruns: 0, contacts: 0, buttons: 0, barX: 0, barY: 0 };
  function fromGame(event) {
    const data = event.data;
    if ('frame' in data) present(data.frame);
    else if ('loading' in data) loaded(data.loading);
    else if ('loadFailed' in data) startFailed(data.loadFailed);
    else if ('storageRefused' in data) storageRefused(data.storageRefused);
    else if ('flip' in data) flipped(data.flip);
    else if ('print' in data) console.log(data.print);
    else if ('printErr' in data) console.error(data.printErr);
    else if ('scores' in data) {
      scores = data.scores;
      if (data.saved) {
        ++stats.saves;
        keepStorage();
      }
    } else if ('message' in data) message(data.message);
    else if ('poweredOff' in data) poweredOff(data.poweredOff);
    else if ('lastRoundReady' in data) showDownload();
    else if ('lastRound' in data) downloadLastRound(data.lastRound);
    else if ('playDropped' in data) location.search = data.playDropped;
    else if ('songRefused' in data) keptSongRefused(data.songRefused);
    else if ('songPlaying' in data) songPlaying(data.songPlaying);
    else if ('songForgotten' in data) stats.songs.filesRemoved += data.songForgotten;
    else if ('stateSaved' in data) stateDone('State saved.', true);
    else if ('stateLoaded' in data) stateDone('State loaded.', true);
    else if ('stateFailed' in data) stateDone(data.stateFailed, false);
    else if ('answer' in data) {
      answers.get(data.answer)(data.state);
      answers.delete(data.answer);
    }
  }
  function gameFailed(event) {
    event.preventDefault();
    if (gameRunning) message('quibbo: the game stopped (' + (event.message || 'an error in its worker') + '). Reload the page to play again.');
    else startFailed('quibbo: the game could not start: its script (' + kGameScript + ') did not load or run' +
                     (event.message ? ' (' + event.message + ')' : '') + '. Check the connection and reload the page.');
  }

  // The program's download, as a bar over the picture (its size is known).
  function loaded(bytes) {
    if (loading.hidden) return;
    const megabytes = function (n) { return (n / 1e6).toFixed(1); };
    if (kProgramBytes > 0) {
      loadingBar.max = kProgramBytes;
      loadingBar.value = Math.min(bytes, kProgramBytes);
    }
    loadingText.textContent = bytes >= kProgramBytes ? 'Starting quibbo\u2026'
      : 'Loading quibbo\u2026 ' + megabytes(bytes) + ' of ' + megabytes(kProgramBytes) + ' MB';
  }
  if (!canRun) {
    startFailed('quibbo needs WebAssembly, which this browser lacks or has turned off. ' +
                'Try another browser, or turn WebAssembly on and reload.');
  }

  // Once a score is saved, the browser is asked to keep the page's storage
  // even when space runs short (it may say no: the scores are kept anyway
  // while there is room).
  function keepStorage() {
    if (stats.storagePersisted !== null || !navigator.storage || !navigator.storage.persist) return;
    stats.storagePersisted = false;
    navigator.storage.persist().then(function (granted) { stats.storagePersisted = granted; }, function () {});
  }

  // Storage the browser refuses: said once, below the picture.
  let storageSaid = false;
  function storageRefused(text) {
    if (storageSaid) return;
    storageSaid = true;
    prompt.textContent = text;
    prompt.title = text;
    prompt.hidden = false;
    announce(text);
  }

  // --- Screen and layout ----------------------------------------------------
  // The picture takes the largest whole number of device pixels per console
  // pixel that fits beside whatever else is shown: the bar below it (prompt and
  // the key help's switch), the key help beside or below, and on a touch screen
  // the stick and the buttons on both sides (landscape) or below (portrait).
  // Every box gets its own place, so nothing ever covers the picture.

  const kBarHeight = 28, kTouchBarHeight = 44;  // a touch screen's controls are a fingertip tall
  const kGap = 8;
  const kMinPad = 88, kMaxPad = 170;  // the stick's and the buttons' squares
  let touchControls = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  let helpShown = readSetting('help', touchControls ? 'hidden' : 'shown') === 'shown';

  function readSetting(name, fallback) {
    try { return localStorage.getItem('quibbo.' + name) || fallback; } catch (e) { return fallback; }
  }
  function writeSetting(name, value) {
    try { localStorage.setItem('quibbo.' + name, value); } catch (e) { /* private mode: not kept */ }
  }

  // CSS pixels per console pixel for a picture within w x h.
  function pictureScale(w, h) {
    const ratio = window.devicePixelRatio || 1;
    const whole = Math.floor(Math.min(w * ratio / kWidth, h * ratio / kHeight));
    if (whole >= 1) return whole / ratio;
    return Math.max(0.1, Math.min(w / kWidth, h / kHeight));  // smaller than the console's own
  }

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  function place(element, x, y, w, h) {
    element.style.left = Math.round(x) + 'px';
    element.style.top = Math.round(y) + 'px';
    if (w !== undefined) element.style.width = Math.round(w) + 'px';
    if (h !== undefined) element.style.height = Math.round(h) + 'px';
  }

  // The key help's box as it is, or narrowed (its rows wrap) to leave the
  // picture a larger scale beside it.
  function helpSize(narrow) {
    help.hidden = false;
    help.style.visibility = 'hidden';
    help.classList.toggle('narrow', narrow);
    place(help, 0, 0);
    const size = { width: Math.ceil(help.offsetWidth), height: Math.ceil(help.offsetHeight), narrow: narrow };
    help.style.visibility = '';
    return size;
  }

  // The arrangements worth trying; the one with the largest picture wins (the
  // first of equals).
  function arrangements(width, height, helpBoxes) {
    const found = [];
    const controls = touchControls ? ['sides', 'below'] : ['none'];
    const barHeight = touchControls ? kTouchBarHeight : kBarHeight;
    const helps = helpBoxes.length ? helpBoxes : [null];
    for (const c of controls) {
      for (const box of helps) {
        for (const h of box ? ['beside', 'below'] : ['none']) {
          let w = width, v = height - barHeight, pad = 0;
          if (c === 'sides') {
            pad = clamp(Math.min(height * 0.45, width * 0.2), kMinPad, kMaxPad);
            w -= 2 * (pad + kGap);
          } else if (c === 'below') {
            pad = clamp(Math.min((width - 3 * kGap) / 2, height * 0.3), kMinPad, kMaxPad);
            v -= pad + 2 * kGap;
          }
          if (h === 'beside') w -= box.width + kGap;
          if (h === 'below') v -= box.height + kGap;
          found.push({ controls: c, help: h, helpBox: box, pad: pad, barHeight: barHeight, scale: pictureScale(w, v) });
        }
      }
    }
    return found.reduce((best, a) => (a.scale > best.scale ? a : best));
  }

  function layout() {
    const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    const helpBoxes = helpShown ? [helpSize(false), helpSize(true)] : [];
    let a = arrangements(width, height, helpBoxes);
    // Key help that would leave less than the console's own size makes way.
    if (helpBoxes.length && a.scale < 1 && arrangements(width, height, []).scale > a.scale)
      a = arrangements(width, height, []);
    const helpBox = a.helpBox;
    help.hidden = a.help === 'none';
    if (helpBox) help.classList.toggle('narrow', helpBox.narrow);
    helpToggle.textContent = touchControls ? 'Help' : help.hidden ? 'Keys' : 'Hide keys';
    helpToggle.setAttribute('aria-expanded', help.hidden ? 'false' : 'true');
    stick.hidden = buttons.hidden = a.controls === 'none';
    bar.classList.toggle('touch', touchControls);
    pauseToggle.hidden = !touchControls;
    // A touch screen's bar is a row of fingertips, full without it: there a
    // song is opened over the paused picture.
    songOpen.hidden = touchControls;
    for (const b of volumeButtons) b.hidden = !touchControls;

    const pictureW = kWidth * a.scale, pictureH = kHeight * a.scale;
    let areaX = 0, areaW = width, areaH = height;
    if (a.controls === 'sides') { areaX = a.pad + kGap; areaW = width - 2 * areaX; }
    if (a.controls === 'below') areaH = height - a.pad - 2 * kGap;
    // A touch screen's bar takes the width between the controls: its buttons
    // are a fingertip wide.
    const barW = touchControls ? areaW : Math.min(width, Math.max(pictureW, 240));
    const columnW = Math.max(pictureW, barW), columnH = pictureH + a.barHeight;
    // The picture, its bar and the help as one group.
    let groupW = columnW, groupH = columnH;
    if (a.help === 'beside') { groupW += kGap + helpBox.width; groupH = Math.max(groupH, helpBox.height); }
    if (a.help === 'below') { groupW = Math.max(groupW, helpBox.width); groupH += kGap + helpBox.height; }
    const groupX = areaX + Math.max(0, (areaW - groupW) / 2);
    const groupY = Math.max(0, (areaH - groupH) / 2);
    const columnX = groupX + (columnW - pictureW) / 2;
    const columnY = a.help === 'beside' ? groupY + (groupH - columnH) / 2 : groupY;
    place(stage, columnX, columnY, pictureW, pictureH);
    place(bar, groupX + (columnW - barW) / 2, columnY + pictureH, barW, a.barHeight);
    if (a.help === 'beside') place(help, groupX + columnW + kGap, groupY + (groupH - helpBox.height) / 2);
    if (a.help === 'below') place(help, groupX + (groupW - helpBox.width) / 2, groupY + columnH + kGap);

    if (a.controls === 'sides') {
      const y = clamp(height - a.pad - 2 * kGap, 0, height - a.pad);
      place(stick, kGap, y, a.pad, a.pad);
      place(buttons, width - kGap - a.pad, y, a.pad, a.pad);
    } else if (a.controls === 'below') {
      const y = height - a.pad - kGap;
      place(stick, kGap, y, a.pad, a.pad);
      place(buttons, width - kGap - a.pad, y, a.pad, a.pad);
    }
    if (a.controls !== 'none') placeButtons(a.pad);

    // Room for a said line too long for the bar: below the bar (down to the
    // controls or the key help below) or above the picture, whichever is taller.
    const barX = groupX + (columnW - barW) / 2, barBottom = columnY + pictureH + a.barHeight;
    let floor = height;
    if (a.controls === 'below') floor = height - a.pad - kGap;
    if (a.help === 'below') floor = Math.min(floor, groupY + columnH + kGap);
    const below = floor - barBottom - 2 * kLineGap, above = columnY - 2 * kLineGap;
    lineRoom = below >= above ? { x: barX, y: barBottom + kLineGap, w: barW, h: below }
                              : { x: barX, y: kLineGap, w: barW, h: above, above: true };
    showLine();
  }

  // A line said in the bar that the bar cuts short is shown whole in a box
  // of its own beside it (on a phone the bar's buttons leave it a few words).
  const line = document.getElementById('line');
  const kLineGap = 4;
  const kLeastLineRoom = 16;  // CSS px: a line of its text
  let lineRoom = null;
  // Where there is no room for it (a small phone held sideways) the line
  // scrolls through the bar's space instead, for as long as it is said.
  function showLine() {
    prompt.classList.remove('scrolling', 'shown-whole');
    const cut = !prompt.hidden && prompt.textContent !== '' && prompt.scrollWidth > prompt.clientWidth + 1;
    line.hidden = !cut || !lineRoom || lineRoom.h < kLeastLineRoom;
    // (Not said twice: the bar keeps the line's place.)
    prompt.classList.toggle('shown-whole', !line.hidden);
    if (cut && line.hidden) {
      prompt.style.setProperty('--shift', (prompt.clientWidth - prompt.scrollWidth) + 'px');
      prompt.style.setProperty('--said-for', sayMs(prompt.textContent) + 'ms');
      void prompt.offsetWidth;  // (a new line scrolls from its start)
      prompt.classList.add('scrolling');
    }
    if (line.hidden) return;
    line.textContent = prompt.textContent;
    place(line, lineRoom.x, 0, lineRoom.w);
    line.style.maxHeight = Math.floor(lineRoom.h) + 'px';
    // (Above the picture it sits just over it.)
    line.style.top = Math.round(lineRoom.above ? lineRoom.y + lineRoom.h - Math.min(line.offsetHeight, lineRoom.h)
                                               : lineRoom.y) + 'px';
  }
  new MutationObserver(showLine).observe(prompt, { childList: true, characterData: true, subtree: true,
                                                  attributes: true, attributeFilter: ['hidden'] });
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  document.addEventListener('fullscreenchange', layout);

  // The bar's buttons take the keyboard's focus by Tab only, never by a click
  // or a tap: a key pressed after a click still goes to the game.
  for (const control of bar.querySelectorAll('button, a')) {
    control.addEventListener('mousedown', function (event) { event.preventDefault(); });
  }
  // The help: the key table beside the picture where it fits; otherwise, and
  // on a touch screen always, the controls in short over the paused game.
  helpToggle.addEventListener('click', function () {
    if (touchControls) {
      setPaused(true, touchHelp());
      return;
    }
    helpShown = help.hidden;
    writeSetting('help', helpShown ? 'shown' : 'hidden');
    layout();
    if (helpShown && help.hidden) setPaused(true, shortKeys());
  });
  // The keys in short, from the key help's table (written from the PC's defaults).
  function shortKeys() {
    return [...help.querySelectorAll('tr')].slice(1).map(function (row) {
      return row.cells[0].textContent + ' (' + row.cells[1].textContent + ')';
    }).join('. ') + '.';
  }
  function touchHelp() {
    return 'Drag the round pad to steer. START plays; A shows the score table and saves the initials; ' +
           'hold X a second to quit. \u275A\u275A pauses, \u2212 and + set the volume. ' +
           'Touch the white balls (+1), avoid the ringed ones (\u22122) until the music ends.';
  }

  // The canvas is drawn at the display's refresh: the newest frame wins.
  let newestFrame = null;  // the RGBA pixels not yet drawn (an ArrayBuffer), or null
  let newestFlipTime = 0;
  function present(rgba) {
    if (newestFrame !== null) game.postMessage({ frameBack: newestFrame }, [newestFrame]);  // never drawn
    newestFrame = rgba;
  }
  function drawNewest() {
    if (newestFrame === null) return;
    const start = performance.now();
    picture.data.set(new Uint8ClampedArray(newestFrame));
    game.postMessage({ frameBack: newestFrame }, [newestFrame]);
    newestFrame = null;
    stats.drawnAfterFlip.push(start - newestFlipTime);
    context.putImageData(picture, 0, 0);
    const ms = performance.now() - start;
    ++stats.present.count;
    stats.present.totalMs += ms;
    stats.present.maxMs = Math.max(stats.present.maxMs, ms);
  }
  function drawEveryRefresh() {
    drawNewest();
    requestAnimationFrame(drawEveryRefresh);
  }
  requestAnimationFrame(drawEveryRefresh);

  // A flip's record from the game's worker (game_worker.js).
  function flipped(record) {
    if (!gameRunning) firstFlip();
    gameRunning = true;
    consoleState = record;
    stats.flips = record.flips;
    stats.waits = record.waits;
    const time = record.time - performance.timeOrigin;  // on the page's clock
    newestFlipTime = time;
    stats.flipTimes.push(time);
    stats.frameWork.push(record.work);
    stats.flipLate.push(record.late);
    stats.flipConsole.push(record.consoleMs);
    stats.flipOwed.push(record.owedMs);
    stats.longestTurn.push(record.longestTurn);
    stats.latestWake.push(record.latestWake);
    stats.flipAway.push(record.away);
    stats.flipTurn.push(record.turn);
    stats.soundGap.push(record.soundGap);
    if (stats.flipTimes.length > kKeptFlipTimes) {
      for (const kept of [stats.flipTimes, stats.flipConsole, stats.flipOwed, stats.frameWork, stats.flipLate, stats.longestTurn, stats.latestWake,
                          stats.flipAway, stats.flipTurn, stats.soundGap, stats.drawnAfterFlip])
        kept.splice(0, kKeptFlipTimes / 2);
    }
    lastRecord = record;
    if (pendingReleases.length) releaseSeenPresses(record);
  }

  // The game runs: the loading bar gives way to its picture, and the service
  // worker may keep the files the page has fetched (from the browser's cache,
  // not the network).
  function firstFlip() {
    loading.hidden = true;
    registerServiceWorker();
  }

  // A notice over the dimmed picture (pause, power-off, start-up errors).
  function showNotice(title, text) {
    noticeTitle.textContent = title;
    noticeTitle.hidden = title === '';
    status.textContent = text;
    notice.hidden = false;
    canvas.classList.add('dim');
    announce((title ? title + '. ' : '') + text);
  }
  function hideNotice() {
    notice.hidden = true;
    stateButtons.hidden = true;
    songList.hidden = songActions.hidden = true;
    songList.replaceChildren();
    notice.classList.remove('listing');
    songMenu.setAttribute('aria-expanded', 'false');
    canvas.classList.remove('dim');
  }

  function message(text) {
    showNotice('', text);
  }

  let powerOnListener = null;  // a key or tap after power-off powers on again
  function poweredOff(exitStatus) {
    drawNewest();  // the last picture stays
    stats.poweredOff = exitStatus;
    prompt.hidden = true;
    releaseTouches();
    // The last picture fades as the screen goes off.
    showNotice('', 'The console is off. Press Enter, click or tap to power it on again.');
    const again = powerOnListener = function (event) {
      if (event.type === 'keydown' && event.key !== 'Enter') return;
      // The page's links and buttons (the last round's download among them)
      // keep their own use: powering on again would reload the page before
      // the download starts, and the round's replay would be gone with it.
      if (event.target instanceof Element && event.target.closest('a, button')) return;
      location.reload();
    };
    window.addEventListener('keydown', again);
    window.addEventListener('pointerdown', again);
  }

  // --- Touch screen: the stick and the buttons -------------------------------
  // Each finger is its own pointer: the stick follows the one that touched it,
  // a button is held while any finger that pressed it stays down.

  const kTouchUp = 1, kTouchDown = 2, kTouchLeft = 4, kTouchRight = 8;
  const kTouchButtons = { start: 16, a: 32, x: 64, volumeUp: 128, volumeDown: 256 };
  const kStickDeadZone = 0.25;  // of the stick's radius
  let stickPointer = null;
  let stickBits = 0;
  const buttonPointers = new Map();  // pointer id -> { button it holds, flips at the press }

  function touchBits() {
    let bits = stickBits;
    for (const p of buttonPointers.values()) bits |= kTouchButtons[p.button.dataset.button];
    return bits;
  }
  let touchSent = 0;  // the number of the latest state sent; the game reports the one it took
  function sendTouch() { game.postMessage({ touch: touchBits(), number: ++touchSent }); }

  // Eight directions: 45-degree sectors centred on the axes and the diagonals.
  function directionBits(dx, dy) {
    if (Math.hypot(dx, dy) < kStickDeadZone) return 0;
    const sector = Math.round(Math.atan2(-dy, dx) / (Math.PI / 4));  // -4..4, 0 = right
    const bits = [kTouchLeft, kTouchLeft | kTouchDown, kTouchDown, kTouchDown | kTouchRight, kTouchRight,
                  kTouchRight | kTouchUp, kTouchUp, kTouchUp | kTouchLeft, kTouchLeft];
    return bits[sector + 4];
  }

  function moveStick(event) {
    const box = stick.getBoundingClientRect();
    const radius = box.width / 2;
    let dx = (event.clientX - box.left - radius) / radius;
    let dy = (event.clientY - box.top - radius) / radius;
    stickBits = directionBits(dx, dy);
    const length = Math.hypot(dx, dy);
    if (length > 0.6) { dx *= 0.6 / length; dy *= 0.6 / length; }
    knob.style.transform = `translate(${dx * 125}%, ${dy * 125}%)`;
    sendTouch();
  }
  function releaseStick() {
    stickPointer = null;
    stickBits = 0;
    knob.style.transform = '';
    stick.classList.remove('held');
    sendTouch();
  }
  stick.addEventListener('pointerdown', function (event) {
    event.preventDefault();
    stickPointer = event.pointerId;
    stick.setPointerCapture(event.pointerId);
    stick.classList.add('held');
    moveStick(event);
  });
  stick.addEventListener('pointermove', function (event) {
    if (event.pointerId === stickPointer) moveStick(event);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    stick.addEventListener(type, function (event) { if (event.pointerId === stickPointer) releaseStick(); });
  }

  // A quick tap still lasts a whole frame of the game's (it reads the buttons
  // once a frame), however late the page or the worker runs: the finger's
  // release waits for the flip after the first one the game made with the
  // press taken.
  const pendingReleases = [];  // lifted fingers whose press the game has not seen yet
  function releaseSeenPresses(record) {
    for (let i = pendingReleases.length - 1; i >= 0; --i) {
      const release = pendingReleases[i];
      if (release.takenBy === null && record && record.touchTaken >= release.number) release.takenBy = record.flips;
      if (release.takenBy === null || stats.flips <= release.takenBy) continue;
      pendingReleases.splice(i, 1);
      release.run();
    }
  }
  // The game's buttons under the stick's other hand, and the bar's volume.
  const gameButtons = [...buttons.querySelectorAll('button'), ...volumeButtons];
  for (const button of buttons.querySelectorAll('button')) button.tabIndex = -1;  // the keys are the keyboard's
  let keyPresses = 0;
  for (const button of gameButtons) {
    button.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      button.setPointerCapture(event.pointerId);
      buttonPointers.set(event.pointerId, { button: button, number: touchSent + 1 });  // sent just below
      button.classList.add('held');
      sendTouch();
    });
    const lift = function (event) {
      const press = buttonPointers.get(event.pointerId);
      if (!press || press.button !== button) return;
      const run = function () {
        if (buttonPointers.get(event.pointerId) !== press) return;
        buttonPointers.delete(event.pointerId);
        if (![...buttonPointers.values()].some((p) => p.button === button)) button.classList.remove('held');
        sendTouch();
      };
      pendingReleases.push({ number: press.number, takenBy: null, run: run });
      releaseSeenPresses(lastRecord);
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, lift);
    // Enter or Space on a focused button: one tap.
    button.addEventListener('click', function (event) {
      if (event.detail !== 0) return;  // a pointer's click: its press and release were taken above
      const id = 'key' + (++keyPresses);
      buttonPointers.set(id, { button: button, number: touchSent + 1 });
      sendTouch();
      lift({ pointerId: id });
    });
  }

  function releaseTouches() {
    pendingReleases.length = 0;
    buttonPointers.clear();
    for (const button of gameButtons) button.classList.remove('held');
    releaseStick();
  }

  // The three buttons within their square, each at least a fingertip (44 CSS
  // px) each way: X up left, A down right, START along the bottom left.
  const kFingertip = 44;
  function placeButtons(pad) {
    const round = Math.max(kFingertip, pad * 0.42);
    const startH = Math.max(kFingertip, pad * 0.26);
    const startW = Math.max(kFingertip, Math.min(pad * 0.55, pad - round - 4));
    const [x, a, start] = buttons.querySelectorAll('button');
    place(x, 0, Math.max(0, Math.min(pad * 0.04, pad - startH - round)), round, round);
    place(a, pad - round, clamp(pad * 0.3, 0, pad - round), round, round);
    place(start, 0, pad - startH, startW, startH);
    x.style.borderRadius = a.style.borderRadius = '50%';
    start.style.borderRadius = (pad * 0.1) + 'px';
  }

  // A touch screen found by its first touch shows the controls from then on.
  window.addEventListener('pointerdown', function (event) {
    if (event.pointerType !== 'touch' || touchControls) return;
    touchControls = true;
    prompt.textContent = 'Tap for sound';
    layout();
  }, true);
  window.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  prompt.textContent = touchControls ? 'Tap for sound' : 'Press a key or click for sound';
  layout();

  // --- Pause -------------------------------------------------------------------
  // P or Pause, a game pad's Back or Guide, a hidden tab or a page that lost
  // the focus pause the whole console (page_set_paused): its clock, and so
  // the sound device's drain and the co-processor, stand still, the game
  // stays suspended in its wait and the sound card stops. P, Pause, Back, Guide
  // or a click or tap on the picture go on.

  const kPadBack = 8, kPadGuide = 16;
  let paused = false;

  function goOnHint() {
    return touchControls ? 'Tap the picture or press P to go on.' : 'Press P or click the picture to go on.';
  }
  function setPaused(on, detail) {
    if (on === paused || !gameRunning || stats.poweredOff !== null) return;
    paused = on;
    game.postMessage({ paused: on });
    if (audioContext) { if (on) audioContext.suspend(); else audioContext.resume(); }
    if (on) {
      ++stats.pauses;
      releaseTouches();
      showNotice('PAUSED', detail ? detail + ' ' + goOnHint() : goOnHint());
      stateButtons.hidden = false;
    } else {
      hideNotice();
      announce('Playing.');
    }
    pauseToggle.setAttribute('aria-label', on ? 'Go on' : 'Pause');
    pauseToggle.innerHTML = on ? '&#9654;' : '&#10074;&#10074;';
  }

  window.addEventListener('keydown', function (event) {
    if ((event.code === 'KeyP' || event.code === 'Pause') && !event.repeat) {
      event.preventDefault();
      setPaused(!paused);
    }
  });
  stage.addEventListener('pointerdown', function () { if (paused) setPaused(false); });
  pauseToggle.addEventListener('click', function () { setPaused(!paused); });
  document.addEventListener('visibilitychange', function () { if (document.hidden) setPaused(true); });
  window.addEventListener('blur', function () { setPaused(true); });

  // The game pads are read on every display refresh (only the page's thread
  // has them): Back and Guide pause, paused or not, and whatever else
  // changed goes to the game (left stick and one bit per button).
  const kMaxPads = 4;
  let padPauseHeld = false;
  let padsSent = '';
  function pollPads() {
    let held = false;
    const read = [];
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected || read.length === kMaxPads) continue;
      for (const index of [kPadBack, kPadGuide])
        if (pad.buttons[index] && pad.buttons[index].pressed) held = true;
      let pressed = 0;
      pad.buttons.forEach(function (button, index) { if (button && button.pressed && index < 32) pressed |= 1 << index; });
      read.push({ x: pad.axes.length > 0 ? pad.axes[0] : 0, y: pad.axes.length > 1 ? pad.axes[1] : 0, pressed: pressed >>> 0 });
    }
    if (held && !padPauseHeld) setPaused(!paused);
    padPauseHeld = held;
    const text = JSON.stringify(read);
    if (text !== padsSent) {
      padsSent = text;
      game.postMessage({ pads: read });
    }
    requestAnimationFrame(pollPads);
  }
  requestAnimationFrame(pollPads);

  // --- Keys ------------------------------------------------------------------
  // Every key goes to the game, which knows its own (input.cpp); the arrows
  // must not scroll the page.
  // A key that works a focused link or button (Enter, Space) is theirs alone.
  function keyForControl(event) {
    return event.target instanceof Element && event.target.closest('a, button') !== null &&
           (event.key === 'Enter' || event.key === ' ');
  }
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, function (event) {
      if (event.repeat || keyForControl(event)) return;
      if (event.code.startsWith('Arrow')) event.preventDefault();
      game.postMessage({ key: event.code, down: type === 'keydown', alt: event.altKey });
    });
  }
  window.addEventListener('blur', function () { game.postMessage({ releaseKeys: true }); });

  // --- Keys the page keeps for itself ---------------------------------------

  window.addEventListener('keydown', function (event) {
    if (event.code === 'Enter' && event.altKey) {
      if (document.fullscreenElement) document.exitFullscreen();
      else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
    }
  });

  // --- Sound -----------------------------------------------------------------
  // Browsers refuse sound before the player's first key or click. The game's
  // sound device drains in the game's worker; the drained frames go from
  // there straight to a worklet on the audio thread (through a port of its
  // own), which plays them after a short cushion and reports to the page.

  const workletSource = `
    // Held back against the page's jitter: the PC's cushion,
    // kHostSoundCushionFrames in console/session/audio_ring.h.
    const kCushionFrames = 2048;
    // Once the card has run dry it starts again with the newest cushion's
    // worth: the rest would only be heard late. A card that plays more than
    // 0.5% slower than the page's clock (a starved audio thread), or one that
    // loses the time the whole browser stood still while the game's worker
    // makes its sound up, lets the queue grow past what rate matching takes
    // back in seconds: beyond two cushions (a chunk more than a late chunk
    // and the next ever bring) the oldest sound is skipped down to one, so
    // the sound never trails the picture by more than 93 ms.
    const kMostQueuedFrames = 2 * kCushionFrames;
    const kMaxQueuedFrames = 44100;
    const kRingFrames = 65536;
    const kReportEvery = 64;          // quanta between reports (about 0.19 s)
    const kMaxRateChange = 0.005;     // 0.5%: below what the ear hears as pitch
    // The full 0.5% once the queue is a quarter of the cushion away from it.
    const kRateGain = kMaxRateChange * 4;
    class QuibboSound extends AudioWorkletProcessor {
      constructor() {
        super();
        this.ring = new Int16Array(kRingFrames * 2);
        this.read = 0;
        this.count = 0;
        this.playing = false;
        this.phase = 0;  // where between the frame at read and the next one the card is
        this.stats = { callbacks: 0, underruns: 0, underrunFrames: 0, dropped: 0, skipped: 0, queued: 0, low: 0, takeGap: 0, catchUp: 0, played: 0, peak: 0 };
        this.low = Infinity;
        // When the samples came and how the card's clock ran against the
        // wall's, for the page's measure (reset at each report).
        this.lastTakeAt = 0;
        this.takeGap = 0;
        this.leastAhead = Infinity;
        this.catchUp = 0;
        this.port.onmessage = (event) => {
          event.data.onmessage = (samples) => this.take(samples.data);  // the game's port
        };
      }
      take(samples) {
        const now = Date.now();
        if (this.lastTakeAt) this.takeGap = Math.max(this.takeGap, now - this.lastTakeAt);
        this.lastTakeAt = now;
        const frames = samples.length >> 1;
        if (this.count + frames > kMaxQueuedFrames) { this.stats.dropped += frames; return; }
        let write = (this.read + this.count) % kRingFrames;
        for (let i = 0; i < frames; ++i) {
          this.ring[write * 2] = samples[i * 2];
          this.ring[write * 2 + 1] = samples[i * 2 + 1];
          if (++write === kRingFrames) write = 0;
        }
        this.count += frames;
        if (this.playing && this.count > kMostQueuedFrames) this.skipTo(kCushionFrames);
      }
      skipTo(frames) {
        const late = this.count - frames;
        this.read = (this.read + late) % kRingFrames;
        this.count = frames;
        this.stats.skipped += late;
        this.phase = 0;
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || left;
        const n = left.length;
        let i = 0;
        if (!this.playing && this.count >= kCushionFrames) {
          this.playing = true;
          this.skipTo(kCushionFrames);
        }
        // A card held up and then playing several quanta at once to catch up
        // takes sound faster than it comes.
        const ahead = currentTime * 1000 - Date.now();
        this.leastAhead = Math.min(this.leastAhead, ahead);
        this.catchUp = Math.max(this.catchUp, ahead - this.leastAhead);
        if (this.playing) {
          this.low = Math.min(this.low, this.count);
          // The sound card's clock and the page's drift apart (by 0.2% in a
          // busy headless browser): play up to 0.5% faster while more than
          // the cushion is queued and slower while less, so the delay stays
          // put and no sound has to be dropped.
          const error = (this.count - kCushionFrames) / kCushionFrames;
          const step = 1 + Math.max(-kMaxRateChange, Math.min(kMaxRateChange, error * kRateGain));
          const ring = this.ring;
          for (; i < n && this.count > 1; ++i) {
            const a = this.read, b = a + 1 === kRingFrames ? 0 : a + 1;
            left[i] = (ring[a * 2] + (ring[b * 2] - ring[a * 2]) * this.phase) / 32768;
            right[i] = (ring[a * 2 + 1] + (ring[b * 2 + 1] - ring[a * 2 + 1]) * this.phase) / 32768;
            this.phase += step;
            while (this.phase >= 1 && this.count > 1) {
              this.phase -= 1;
              this.stats.peak = Math.max(this.stats.peak, Math.abs(ring[this.read * 2]), Math.abs(ring[this.read * 2 + 1]));
              if (++this.read === kRingFrames) this.read = 0;
              --this.count;
              ++this.stats.played;
            }
          }
          if (i < n) {
            ++this.stats.underruns;
            this.stats.underrunFrames += n - i;
            this.playing = false;
          }
        }
        for (; i < n; ++i) left[i] = right[i] = 0;
        if (++this.stats.callbacks % kReportEvery === 1) {
          this.stats.queued = this.count;
          this.stats.low = this.low === Infinity ? this.count : this.low;
          this.low = Infinity;
          this.stats.takeGap = this.takeGap;
          this.stats.catchUp = this.catchUp;
          this.takeGap = this.catchUp = 0;
          this.leastAhead = Infinity;
          this.port.postMessage(this.stats);
        }
        return true;
      }
    }
    registerProcessor('quibbo-sound', QuibboSound);
  `;

  let audioContext = null;
  let soundNode = null;

  // Every key and tap tries again until the sound plays: a browser may refuse
  // the first (or have no Web Audio at all; then the game plays silent).
  let soundSettingUp = false;
  function soundRefused(error) {
    const text = 'No sound: the browser refused it (' + ((error && error.message) || error) +
                 '). Press a key or tap to try again.';
    prompt.textContent = text;
    prompt.title = text;
    prompt.hidden = false;
    announce(text);
  }
  function startSound() {
    if (typeof AudioContext !== 'function') {
      if (prompt.dataset.said !== 'no-audio') {
        prompt.dataset.said = 'no-audio';
        prompt.textContent = 'No sound: this browser has no Web Audio.';
        prompt.hidden = false;
      }
      return;
    }
    if (!audioContext) {
      try {
        audioContext = new AudioContext({ sampleRate: kSampleRate, latencyHint: 'interactive' });
      } catch (error) {
        soundRefused(error);
        return;
      }
    }
    if (!paused && audioContext.state !== 'running') {
      audioContext.resume().then(function () {
        if (audioContext.state !== 'running' && !paused) soundRefused('it stays suspended');
      }, soundRefused);
    }
    if (stats.audio.started || soundSettingUp) {
      if (stats.audio.started) prompt.hidden = true;
      return;
    }
    prompt.hidden = true;
    soundSettingUp = true;
    const url = URL.createObjectURL(new Blob([workletSource], { type: 'text/javascript' }));
    audioContext.audioWorklet.addModule(url).then(function () {
      soundNode = new AudioWorkletNode(audioContext, 'quibbo-sound', { outputChannelCount: [2] });
      soundNode.port.onmessage = function (event) {
        Object.assign(stats.audio, event.data);
        stats.queuedTimes.push(performance.now());
        stats.queuedFrames.push(event.data.queued);
        stats.queuedLows.push(event.data.low);
        stats.takeGaps.push(event.data.takeGap);
        stats.catchUps.push(event.data.catchUp);
        if (stats.queuedTimes.length > kKeptFlipTimes) {
          stats.queuedTimes.splice(0, kKeptFlipTimes / 2);
          stats.queuedFrames.splice(0, kKeptFlipTimes / 2);
          stats.queuedLows.splice(0, kKeptFlipTimes / 2);
          stats.takeGaps.splice(0, kKeptFlipTimes / 2);
          stats.catchUps.splice(0, kKeptFlipTimes / 2);
        }
      };
      const samples = new MessageChannel();
      soundNode.port.postMessage(samples.port1, [samples.port1]);
      game.postMessage({ sound: samples.port2 }, [samples.port2]);
      soundNode.connect(audioContext.destination);
      stats.audio.started = true;
      soundSettingUp = false;
    }).catch(function (error) {
      soundSettingUp = false;
      soundRefused(error);
    }).finally(function () { URL.revokeObjectURL(url); });
    if (paused) audioContext.suspend();
  }
  window.addEventListener('keydown', startSound, true);
  window.addEventListener('pointerdown', startSound, true);

  // --- Replays --------------------------------------------------------------
  // The game keeps the last round's replay, stored unpacked; the download packs
  // it as the PC does (zlib). A replay file dropped on the page is unpacked,
  // kept in lasting storage by the game's worker and played by powering on
  // again with ?replay=.

  const kHeaderBytes = 32, kPackingByte = 6, kPackedSizeAt = 28;
  const kKeepDownloadMs = 60000;
  // The download's link sits in the bar below the picture, clear of the controls.
  function showDownload() {
    if (!download.hidden) return;
    download.hidden = false;
    layout();
  }

  function repack(file, packing, through) {
    const payload = new Blob([file.subarray(kHeaderBytes)]).stream().pipeThrough(through);
    return new Response(payload).arrayBuffer().then(function (buffer) {
      const body = new Uint8Array(buffer);
      const out = new Uint8Array(kHeaderBytes + body.length);
      out.set(file.subarray(0, kHeaderBytes));
      out[kPackingByte] = packing;
      new DataView(out.buffer).setUint32(kPackedSizeAt, body.length, true);
      out.set(body, kHeaderBytes);
      return out;
    });
  }

  download.addEventListener('click', function (event) {
    event.preventDefault();
    game.postMessage({ lastRound: true });
  });
  function downloadLastRound(stored) {
    repack(stored, 1, new CompressionStream('deflate')).then(function (packed) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([packed], { type: 'application/octet-stream' }));
      link.download = 'quibbo-round.qrp';
      link.hidden = true;
      // A link outside the document, clicked after the packing's await, is
      // ignored by the browser; in the document it downloads.
      document.body.appendChild(link);
      link.click();
      // The browser fetches the file after this task: a link let go at once
      // can lose the download.
      setTimeout(function () {
        URL.revokeObjectURL(link.href);
        link.remove();
      }, kKeepDownloadMs);
    });
  }

  // A player's file is read up to far more than any replay or song holds: the
  // game's side refuses it as too large without the page holding all of a
  // huge one.
  const kMostReadBytes = 64 << 20;
  function readHead(file) { return file.slice(0, kMostReadBytes).arrayBuffer(); }
  function hasMagic(bytes, magic) {
    return bytes.length >= magic.length && [...magic].every(function (c, i) { return bytes[i] === c.charCodeAt(0); });
  }

  // A dropped file: a replay plays; anything else is taken as a song.
  window.addEventListener('dragover', function (event) { event.preventDefault(); });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file) return;
    readHead(file).then(function (buffer) {
      const bytes = new Uint8Array(buffer);
      if (!hasMagic(bytes, 'QBRP')) {
        takeSong(bytes, file.name);
        return;
      }
      const unpacked = bytes.length > kHeaderBytes && bytes[kPackingByte] === 1
        ? repack(bytes, 0, new DecompressionStream('deflate')) : Promise.resolve(bytes);
      return unpacked.then(function (stored) {
        game.postMessage({ dropped: stored });
      }, function (error) {
        message('quibbo: ' + file.name + ': corrupt compressed payload (' + error.message + ')');
      });
    });
  });

  // --- Players' songs ----------------------------------------------------------
  // A file opened from the bar or dropped on the page is taken by a worker of
  // its own (the game's program, run to take a file: page_song.cpp) while the
  // game plays on: a song file is checked, an Ogg Vorbis track made into a
  // song. A refusal is one line below the picture and the game goes on as it
  // was; a song is kept in the browser's storage (song_store.js) and the
  // console powers on again with it. The songs kept are offered over the
  // paused picture; the one chosen last plays at the next visit.

  const kBuiltInSong = 'Built-in song';
  let taker = null;  // the worker taking a file, one at a time
  function takeSong(bytes, fileName) {
    if (taker) {
      say('Still taking the last file: open ' + fileName + ' again once it is done.');
      return;
    }
    stay(hasMagic(bytes, 'QSNG') ? 'Checking the song ' + fileName + '\u2026' : 'Making a song of ' + fileName + '\u2026');
    taker = new Worker(kGameScript);
    const refuse = function (text) {
      taker.terminate();
      taker = null;
      ++stats.songs.refused;
      stats.songs.said = text;
      say(text);
      // (A file chooser leaves the page paused: there the line is seen first.)
      if (paused) status.textContent = text.replace(/\.?$/, '.') + ' ' + goOnHint();
    };
    taker.onmessage = function (event) {
      const data = event.data;
      if ('songRefused' in data) refuse(data.songRefused);
      else if ('loadFailed' in data) refuse(data.loadFailed);
      else if ('songTaken' in data) {
        taker.terminate();
        taker = null;
        ++stats.songs.taken;
        keepAndPlay(data.songTaken);
      }
    };
    taker.onerror = function (event) {
      event.preventDefault();
      refuse('quibbo: ' + fileName + ' could not be taken (' + (event.message || 'an error in its worker') + ').');
    };
    taker.postMessage({ options: '', take: bytes, fileName: fileName }, [bytes.buffer]);
  }
  songOpen.addEventListener('click', function () { songFile.click(); });
  songFile.addEventListener('change', function () {
    const file = songFile.files[0];
    songFile.value = '';
    if (file) readHead(file).then(function (buffer) { takeSong(new Uint8Array(buffer), file.name); });
  });

  // A song storage refuses (full, or turned off) is said, and plays anyway.
  function keepAndPlay(song) {
    quibboSongStore.keep(song).then(function () {
      ++stats.songs.kept;
      writeSetting('song', song.name);
      say('The song "' + song.title + '" is kept: the console powers on with it.');
      powerOnWith(song);
    }, function (error) {
      ++stats.songs.notKept;
      writeSetting('song', '');
      say('The browser refused to keep the song "' + song.title + '" (' + ((error && error.message) || error) +
          '): it plays now, but is not offered again after the page closes.');
      powerOnWith(song);
    });
  }

  // The console powered on again with a song (null: the built-in one): the
  // game's worker made anew, the page's state of the last session let go.
  function powerOnWith(song) {
    if (powerOnListener) {
      window.removeEventListener('keydown', powerOnListener);
      window.removeEventListener('pointerdown', powerOnListener);
      powerOnListener = null;
    }
    // A replay's page becomes a plain one.
    const search = new URLSearchParams(location.search);
    if (search.has('replay')) {
      search.delete('replay');
      history.replaceState(null, '', location.pathname + (search.toString() ? '?' + search : ''));
    }
    if (paused) setPaused(false);
    hideNotice();
    releaseTouches();
    gameRunning = false;
    stats.poweredOff = null;
    stats.flips = 0;
    stateBusy = null;
    newestFrame = null;
    lastRecord = null;
    padsSent = '';
    download.hidden = true;
    loadingText.textContent = 'Starting quibbo\u2026';
    loading.hidden = false;
    startGame(song);
    if (stats.audio.started) {
      const samples = new MessageChannel();
      soundNode.port.postMessage(samples.port1, [samples.port1]);
      game.postMessage({ sound: samples.port2 }, [samples.port2]);
    }
    layout();
  }

  // A kept song the game refuses at power-on is not chosen again.
  function keptSongRefused(text) {
    writeSetting('song', '');
    startFailed(text + '. Reload the page to play the built-in song.');
  }

  // The song playing, as the game's worker names it: in the bar (where no
  // line is said), in the document's title and to screen readers.
  function songPlaying(song) {
    const called = song.artist ? '"' + song.title + '" by ' + song.artist : song.title;
    songNow.textContent = '\u266A ' + called;
    songNow.title = 'Playing ' + called;
    document.title = (song.artist ? song.title + ' \u2013 ' + song.artist : song.title) + ' \u00B7 quibbo';
    // (Said when it changes: the song a visit starts with is in the title.)
    if (songAnnounced !== null && songAnnounced !== called) announce('Playing ' + called + '.');
    songAnnounced = called;
  }
  let songAnnounced = null;

  // The songs offered over the paused picture, in place of its state
  // buttons (the picture's middle stays a tap that goes on until they are
  // asked for): the built-in one first, then every kept one, the last played
  // first, in a list that scrolls, the one playing marked, each with its
  // Forget; below them the opening of a file and the best round.
  const songMenu = document.getElementById('song-menu');
  keepOffPicture(songMenu);
  songMenu.addEventListener('click', function () {
    const keyboard = document.activeElement === songMenu;
    // The keyboard goes on in the list.
    offerSongs().then(function () { if (keyboard) (songList.querySelector('button') || songActions.firstChild).focus(); });
  });
  function songButton(text, title, use) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    if (title) button.title = title;
    keepOffPicture(button);
    button.addEventListener('click', use);
    return button;
  }
  function songLength(seconds) {
    return seconds ? ' (' + Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0') + ')' : '';
  }
  function offerSongs() {
    // (Without the browser's storage, only the opening of a file.)
    return quibboSongStore.list().catch(function () { return []; }).then(function (kept) {
      songList.replaceChildren();
      if (!paused) return;
      const entries = kept.length ? [{ name: '', title: kBuiltInSong }].concat(kept) : [];
      for (const entry of entries) {
        const row = document.createElement('div');
        row.className = 'song';
        const called = entry.title || entry.name.slice(0, 16);
        const choose = songButton(called + (entry.artist ? ' \u2013 ' + entry.artist : ''),
                                  called + (entry.artist ? ' by ' + entry.artist : '') + songLength(entry.seconds),
                                  function () { chooseSong(entry); });
        choose.dataset.song = entry.name;
        choose.setAttribute('aria-pressed', entry.name === stats.songs.playing ? 'true' : 'false');
        row.appendChild(choose);
        if (entry.name) {
          const forget = songButton('Forget', '', function () { askToForget(row, entry, called); });
          forget.className = 'forget';
          forget.setAttribute('aria-label', 'Forget the song ' + called);
          row.appendChild(forget);
        }
        songList.appendChild(row);
      }
      songActions.replaceChildren(
        songButton('Open a song\u2026', 'A song file (.qsong) or an Ogg Vorbis track (.ogg)',
                   function () { songFile.click(); }),
        // The best round kept of the song playing, played back.
        songButton('Best round', 'Plays back the best round kept of the song playing',
                   function () { location.search = '?replay=best'; }));
      stateButtons.hidden = true;
      notice.classList.add('listing');
      songList.hidden = entries.length === 0;
      songActions.hidden = false;
      songMenu.setAttribute('aria-expanded', 'true');
    });
  }
  // Forgetting asks first, in the song's own row: the song alone (its scores
  // and replays stay, for when it is opened again), or with them.
  function askToForget(row, entry, called) {
    const question = document.createElement('span');
    question.textContent = 'Forget "' + called + '"?';
    const keep = songButton('Keep it', '', function () { offerSongs().then(function () { focusForget(entry.name); }); });
    const alone = songButton('Forget the song', 'Its scores and replays stay', function () { forgetSong(row, entry, called, false); });
    const all = songButton('Forget with scores & replays', 'Forgets its score table, quick state and replays too',
                           function () { forgetSong(row, entry, called, true); });
    all.setAttribute('aria-label', 'Forget the song with its scores and replays');
    alone.className = all.className = 'forget';
    row.replaceChildren(question, keep, alone, all);
    row.setAttribute('role', 'group');
    row.setAttribute('aria-label', 'Forget "' + called + '"?');
    keep.focus();
    row.scrollIntoView({ block: 'nearest' });
    announce('Forget "' + called + '"? Its scores and replays stay unless you choose to forget them too.');
  }
  function focusForget(name) {
    const button = songList.querySelector('button[data-song="' + name + '"]');
    const forget = button && button.parentNode.querySelector('button.forget');
    (forget || songList.querySelector('button') || songActions.firstChild).focus();
  }
  function forgetSong(row, entry, called, withScores) {
    quibboSongStore.forget(entry.name).then(function () {
      ++stats.songs.forgotten;
      const playing = entry.name === stats.songs.playing;
      if (readSetting('song', '') === entry.name) writeSetting('song', '');
      // Forgetting the song playing goes back to the built-in song.
      if (playing) powerOnWith(null);
      if (withScores) game.postMessage({ forgetSong: entry.name });
      say('The song "' + called + '" is forgotten' + (withScores ? ', with its scores and replays.' : '; its scores and replays stay.') +
          (playing ? ' The built-in song plays.' : ''));
      // The keyboard goes on at the next song's Forget.
      const neighbour = (row.nextElementSibling || row.previousElementSibling || row).querySelector('button[data-song]');
      const after = neighbour ? neighbour.dataset.song : '';
      if (!playing) offerSongs().then(function () { focusForget(after); });
    }, function (error) { say('The browser cannot forget the song (' + ((error && error.message) || error) + ').'); });
  }
  // A button over the picture: its press is not a tap on the picture (which
  // goes on), and a click leaves the keys to the game.
  function keepOffPicture(button) {
    button.addEventListener('pointerdown', function (event) { event.stopPropagation(); });
    button.addEventListener('mousedown', function (event) { event.preventDefault(); });
  }
  function chooseSong(entry) {
    if (entry.name === stats.songs.playing) { setPaused(false); return; }
    if (!entry.name) {
      writeSetting('song', '');
      powerOnWith(null);
      return;
    }
    quibboSongStore.read(entry.name).then(function (file) {
      if (!file) {
        say('The song "' + entry.title + '" is no longer kept by the browser.');
        return;
      }
      writeSetting('song', entry.name);
      powerOnWith({ name: entry.name, file: file });
    }, function (error) { say('The browser cannot read its kept songs (' + error.message + ').'); });
  }

  // --- Quick save and load ---------------------------------------------------
  // F5 saves the whole console, F9 puts it back (also the buttons over the
  // paused picture); the state is kept in the browser's lasting storage by the
  // game's worker. The game does either at its next flip: a paused console
  // goes on for that flip (and, after a load, the next one, so the loaded
  // picture shows) and is held again.
  let stateBusy = null;  // 'save' or 'load' until the game answers
  let holdAfterState = false;
  function quickState(kind) {
    if (stateBusy || !gameRunning || stats.poweredOff !== null) return;
    stateBusy = kind;
    holdAfterState = paused;
    if (paused) game.postMessage({ paused: false });
    game.postMessage(kind === 'save' ? { quickSave: true } : { quickLoad: true });
  }
  function stateDone(text, done) {
    const kind = stateBusy;
    stateBusy = null;
    if (done) ++stats.states[kind === 'save' ? 'saved' : 'loaded'];
    else ++stats.states.failed;
    if (holdAfterState) {
      holdAfterState = false;
      const flips = stats.flips;
      const hold = function () {
        if (kind === 'load' && done && stats.flips <= flips + 1) { requestAnimationFrame(hold); return; }
        if (paused) game.postMessage({ paused: true });
      };
      hold();
    }
    say(text);
  }
  // A short line under the picture, and for screen readers: shown for 4 s,
  // a long one longer (time to read it, about 20 characters a second).
  let sayTimer = 0;
  function sayMs(text) { return Math.max(4000, text.length * 50); }
  // A line that stays until the next one (work under way).
  function stay(text) {
    say(text);
    clearTimeout(sayTimer);
  }
  function say(text) {
    prompt.textContent = text;
    prompt.title = text;
    prompt.hidden = false;
    announce(text);
    clearTimeout(sayTimer);
    sayTimer = setTimeout(function () { if (prompt.textContent === text && stats.audio.started) prompt.hidden = true; }, sayMs(text));
  }
  window.addEventListener('keydown', function (event) {
    if (event.code !== 'F5' && event.code !== 'F9') return;
    event.preventDefault();  // (F5 would reload the page)
    if (!event.repeat) quickState(event.code === 'F5' ? 'save' : 'load');
  });
  for (const [id, kind] of [['quick-save', 'save'], ['quick-load', 'load']]) {
    const button = document.getElementById(id);
    // (Not a tap on the picture, which goes on.)
    button.addEventListener('pointerdown', function (event) { event.stopPropagation(); });
    button.addEventListener('mousedown', function (event) { event.preventDefault(); });
    button.addEventListener('click', function () { quickState(kind); });
  }

  // --- For the page's checks -------------------------------------------------

  // The console's state now, once the game has taken every message sent
  // before (the pause and the controls among them).
  function askGame() {
    return new Promise(function (resolve) {
      answers.set(++questions, resolve);
      game.postMessage({ ask: questions });
    });
  }
  window.quibbo = {
    stats: stats,
    // The score file as the game sees it, or null.
    readScores: function () { return scores; },
    // The sound device's own count of running dry (the game fell behind).
    deviceUnderruns: function () { return consoleState.deviceUnderruns; },
    paused: function () { return paused; },
    // The console's clock in milliseconds since power-on (a promise).
    consoleMs: function () { return askGame().then(function (state) { return state.consoleMs; }); },
    // What the console is given (a promise): joystick contacts and button bits.
    controls: function () {
      return askGame().then(function (state) { return { contacts: state.contacts, buttons: state.buttons }; });
    },
    // The player's bar, in whole view pixels.
    bar: function () { return { x: consoleState.barX, y: consoleState.barY }; },
  };

  // --- Offline ---------------------------------------------------------------
  // The service worker (sw.js) keeps this build's files; the page then starts
  // without a network, and can be installed (manifest.webmanifest).

  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch(function () {
      // Refused (a private window, storage turned off): the page plays on, online only.
    });
  }

})();
