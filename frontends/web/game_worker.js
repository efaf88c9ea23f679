// The game's side of the page, in a worker of its own (emscripten's --pre-js
// for quibbo.js): the simulated console runs here, so its timers fire in a
// thread where nothing of the page's (drawing, layout, input events) can hold
// them up. The page's own script (page.js) keeps the canvas, the controls,
// pause and Web Audio, and talks to this worker by messages:
//   page -> worker  {options: the page's address's search part, song: a song
//                   file's bytes to play (or none: the built-in song), songName},
//                   first; or, for a worker that takes a player's file and
//                   runs no game, {options: '', take: bytes, fileName};
//                   {key: code, down, alt} a key of the keyboard; {releaseKeys}
//                   all keys up (the page lost the focus); {touch: bits} the
//                   on-screen controls, numbered; {pads: [{x, y, pressed}]} the game
//                   pads (pressed: one bit per standard-mapping button);
//                   {paused}; {sound: port} a port to the sound worklet;
//                   {lastRound} asks for the last round's replay;
//                   {dropped: bytes} a replay file dropped on the page;
//                   {ask: n} asks for the console's state now;
//                   {quickSave} / {quickLoad} at the game's next flip;
//                   {forgetSong: name} removes a song's score table, quick
//                   state and replays from the data folder.
//   worker -> page  {frame: RGBA buffer} at every flip, then {flip: record}
//                   (the console's state, the number of the touch state it
//                   took and the pace statistics, below);
//                   {loading: bytes} the program's bytes downloaded so far;
//                   {loadFailed: text} the program could not be downloaded
//                   or compiled; {storageRefused: text};
//                   {print}/{printErr} the launcher's output lines; {scores}
//                   the score file as the game sees it; {saved}; {message};
//                   {poweredOff: status}; {lastRoundReady}; {lastRound: bytes};
//                   {playDropped: search} the address that plays a dropped replay;
//                   {answer: n, state: {consoleMs, contacts, buttons}};
//                   {stateSaved: bytes}, {stateLoaded}, {stateFailed: text};
//                   {songPlaying: {title, artist}} the song powered on with;
//                   {songForgotten: files removed};
//                   {songTaken: {file, name, title, artist, seconds}} or
//                   {songRefused: text} from a worker that takes a file.
// Launcher options come from the page's address (?clock=virtual&timer-start=0
// runs with --clock virtual --timer-start 0; ?input=FILE fetches an input
// script from beside the page). They come by message: a worker's own address
// loses its search part when the service worker answers for it offline.

var quibboPage = (function () {
  const kWidth = 320, kHeight = 240;
  const kDataDir = '/data';
  const kInputDir = '/input';
  const kSongDir = '/song';
  const kTakeDir = '/take';
  const kEdgeMs = 1000 / 120;  // the vertical-sync input changes level this often

  const args = [];  // filled in before main runs (emscripten keeps this very array)
  let inputUrl = null;
  let optionsTaken = false, optionsAwaited = false;
  let songFile = null, songName = '';  // the song to play
  let takeFile = null, takeName = '';  // the player's file to take instead of playing
  function takeOptions(data) {
    const search = data.options;
    if (data.take) {
      takeFile = data.take;
      // Only the file's own name, for the refusal's line.
      takeName = String(data.fileName || '').replace(/[\/\x00-\x1f]/g, '_').replace(/^\.*$/, 'file') || 'file';
      args.push('--take-song', kTakeDir + '/' + takeName);
    } else if (data.song && /^[0-9a-f]{64}$/.test(data.songName)) {
      songFile = data.song;
      songName = data.songName;
      args.push('--song', kSongDir + '/' + songName.slice(0, 16) + '.qsong');
    }
    // (No destructuring here: emscripten's JavaScript optimizer mangles it.)
    new URLSearchParams(search).forEach(function (value, key) {
      // The song is the page's to give, by message (an address's would
      // play another than the page says).
      if (key === 'song' || key === 'take-song') return;
      if (key === 'input') {
        inputUrl = value;
        args.push('--input', kInputDir + '/' + value.replace(/.*\//, ''));
        return;
      }
      args.push('--' + key);
      if (value !== '') args.push(value);
    });
    optionsTaken = true;
    if (!optionsAwaited) return;
    prepare();
    removeRunDependency('quibbo-options');
  }
  Module['arguments'] = args;
  Module['print'] = function (line) { postMessage({ print: line }); };
  Module['printErr'] = function (line) { postMessage({ printErr: line }); };

  // --- The program ------------------------------------------------------------
  // Downloaded by its own name (quibbo.ID.wasm beside quibbo.ID.js, this
  // worker), compiled while it comes in, its bytes reported to the page for
  // the progress bar; a failure is told in the page's words.
  const kProgram = self.location.pathname.replace(/.*\//, '').replace(/\.js$/, '.wasm');
  const kReportEveryBytes = 32768;
  Module['instantiateWasm'] = function (imports, receiveInstance) {
    let received = 0, reported = 0;
    const counting = new TransformStream({
      transform: function (chunk, controller) {
        received += chunk.length;
        if (received - reported >= kReportEveryBytes) {
          reported = received;
          postMessage({ loading: received });
        }
        controller.enqueue(chunk);
      },
      flush: function () { postMessage({ loading: received }); },
    });
    fetch(kProgram).catch(function (error) {
      throw new Error('the game\'s program (' + kProgram + ') could not be downloaded: ' + error.message +
                      '. Check the connection and reload the page.');
    }).then(function (response) {
      if (!response.ok) {
        throw new Error('the game\'s program (' + kProgram + ') is missing from the server (' + response.status +
                        ' ' + response.statusText + '). Reload the page; if it stays, the site lacks a file.');
      }
      const counted = new Response(response.body.pipeThrough(counting), { headers: { 'Content-Type': 'application/wasm' } });
      return WebAssembly.instantiateStreaming(counted, imports).catch(function (error) {
        throw new Error('the game\'s program (' + kProgram + ') arrived damaged and cannot run (' + error.message +
                        '). Reload the page to download it again.');
      });
    }).then(function (result) {
      receiveInstance(result.instance, result.module);
    }, function (error) {
      postMessage({ loadFailed: 'quibbo: ' + error.message });
    });
    return {};
  };

  // The score file of the song played, as the game names it (known once the
  // program has chosen its song).
  function readScores() {
    try { return FS.readFile(kDataDir + '/' + UTF8ToString(Module['_page_score_file']()), { encoding: 'utf8' }); }
    catch (e) { return null; }
  }

  Module['preRun'] = (Module['preRun'] || []).concat([function () {
    FS.mkdir(kDataDir);
    if (optionsTaken) {
      prepare();
    } else {
      optionsAwaited = true;
      addRunDependency('quibbo-options');
    }
  }]);
  // Once the options are in: the song's or the taken file's bytes where the
  // program reads them, and the data folder from lasting storage (not for a
  // worker that only takes a file: it must never write the folder back).
  function prepare() {
    if (takeFile) {
      FS.mkdir(kTakeDir);
      FS.writeFile(kTakeDir + '/' + takeName, takeFile);
      takeFile = null;
      return;
    }
    if (songFile) {
      FS.mkdir(kSongDir);
      FS.writeFile(kSongDir + '/' + songName.slice(0, 16) + '.qsong', songFile);
      songFile = null;
    }
    const refused = 'The browser refuses this page storage: scores and replays are not kept after the page closes.';
    // Without IndexedDB (storage turned off for the site) the data folder
    // lives in memory only: the game plays on.
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      postMessage({ storageRefused: refused });
    } else {
      FS.mount(IDBFS, {}, kDataDir);
      addRunDependency('quibbo-data');
      FS.syncfs(true, function (error) {
        if (error) postMessage({ storageRefused: refused });
        removeRunDependency('quibbo-data');
      });
    }
    fetchInput();
  }
  function fetchInput() {
    if (inputUrl) {
      FS.mkdir(kInputDir);
      addRunDependency('quibbo-input');
      fetch(inputUrl).then(function (response) {
        if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
        return response.text();
      }).then(function (text) {
        FS.writeFile(kInputDir + '/' + inputUrl.replace(/.*\//, ''), text);
      }).catch(function (error) {
        message('quibbo: cannot fetch the input script ' + inputUrl + ': ' + error.message);
      }).finally(function () { removeRunDependency('quibbo-input'); });
    }
  }
  let runtimeReady = false;
  const early = [];  // the page's messages that came before the program was ready
  Module['onRuntimeInitialized'] = function () {
    runtimeReady = true;
    for (const data of early.splice(0)) take(data);
  };

  // --- Waits -----------------------------------------------------------------
  // Each of the game's waits arms one timer to its moment. Timers take whole
  // milliseconds, so for an exact wait (one a flip depends on) the timer is
  // set to the whole millisecond before and the rest passes reading the
  // clock; any other wait is rounded up (it may end a little late, never
  // early). The game resumes from a message turn, never inside the timer's
  // task: a timer set from a timer's task is held back to 4 ms once they
  // nest a few deep. A wait of no length is one message turn.

  const channel = new MessageChannel();
  const resumeQueue = [];
  channel.port1.onmessage = function () { resume(resumeQueue.shift()); };
  function resumeSoon(wakeUp) {
    resumeQueue.push(wakeUp);
    channel.port2.postMessage(0);
  }
  let timerId = 0;  // the wait the armed timer ends
  let timerDue = 0;  // performance.now() at which it ends
  let resumedAt = performance.now();  // the game runs from here to its next wait
  let turnStartedAt = resumedAt;
  let waitedAt = resumedAt;
  let frameWorkMs = 0;
  let longestTurnMs = 0, latestWakeMs = 0;
  let waits = 0;  // the game's waits ended
  let paused = false;
  let heldWakeUp = null;  // the game's wait that ended while paused
  function resume(wakeUp) {
    if (paused) {
      heldWakeUp = wakeUp;
      return;
    }
    resumedAt = turnStartedAt = performance.now();
    ++waits;
    try {
      wakeUp();
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;  // power-off ends the program
    }
  }
  function wait(milliseconds, exact, wakeUp) {
    const now = waitedAt = performance.now();
    frameWorkMs += now - resumedAt;
    longestTurnMs = Math.max(longestTurnMs, now - turnStartedAt);
    if (milliseconds <= 0) {
      resumeSoon(wakeUp);
      return;
    }
    const due = timerDue = now + milliseconds;
    const id = ++timerId;
    setTimeout(function () {
      if (id !== timerId) return;
      if (exact) while (performance.now() < due) {}
      latestWakeMs = Math.max(latestWakeMs, performance.now() - due);
      resumeSoon(wakeUp);
    }, exact ? Math.floor(milliseconds) : Math.ceil(milliseconds));
  }

  // --- Frames and the page's statistics ---------------------------------------

  // The frames travel in a few buffers that the page hands back once drawn:
  // a new 300 KB buffer at every flip costs the worker more than a
  // millisecond of collecting garbage.
  const kFrameBytes = kWidth * kHeight * 4;
  const freeFrames = [];
  function present(rgba) {
    const pixels = freeFrames.length ? freeFrames.pop() : new Uint8Array(kFrameBytes);
    pixels.set(HEAPU8.subarray(rgba, rgba + kFrameBytes));
    postMessage({ frame: pixels.buffer }, [pixels.buffer]);
  }

  // At every flip the page gets the console's state for its checks and one
  // frame's pace statistics (times in ms since 1970 on the worker's clock,
  // which the page turns into its own performance.now()).
  function flipped(flips) {
    const now = performance.now();
    frameWorkMs += now - resumedAt;
    resumedAt = now;
    const consoleMs = Module['_page_console_ms']();
    if (flips === 1) postMessage({ scores: readScores() });  // as kept from before
    if (flips % 30 === 0 && Module['_page_last_round_size']() > 0) postMessage({ lastRoundReady: true });
    postMessage({ flip: {
      flips: flips,
      time: performance.timeOrigin + now,
      work: frameWorkMs,
      // (The edges fall on whole nanoseconds, rounded up: within a nanosecond after one is at it.)
      late: consoleMs - Math.floor((consoleMs + 1e-6) / kEdgeMs) * kEdgeMs,
      consoleMs: consoleMs,
      owedMs: Module['_page_owed_ms'](),
      longestTurn: longestTurnMs,
      latestWake: latestWakeMs,
      away: turnStartedAt - waitedAt,
      turn: now - turnStartedAt,
      waits: waits,
      deviceUnderruns: Module['_page_device_underruns'](),
      contacts: Module['_page_contacts'](),
      buttons: Module['_page_buttons'](),
      barX: Module['_page_bar_x'](),
      barY: Module['_page_bar_y'](),
      touchTaken: touchTaken,
      soundGap: longestSoundGapMs,
    } });
    frameWorkMs = longestTurnMs = latestWakeMs = longestSoundGapMs = 0;
  }

  function message(text) { postMessage({ message: text }); }
  function poweredOff(status) { postMessage({ poweredOff: status }); }

  // --- Sound -----------------------------------------------------------------
  // The drained frames go straight to the worklet on the audio thread.

  let soundPort = null;
  let soundHandedAt = 0, longestSoundGapMs = 0;
  function audioPlay(samples) {
    if (!soundPort) return;
    const now = performance.now();
    if (soundHandedAt) longestSoundGapMs = Math.max(longestSoundGapMs, now - soundHandedAt);
    soundHandedAt = now;
    const copy = samples.slice();
    soundPort.postMessage(copy, [copy.buffer]);
  }

  // --- Lasting storage -------------------------------------------------------

  let syncing = false, syncAgain = false;
  function persist() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) postMessage({ storageRefused: 'The browser refused to keep the score file: it is lost when the page closes.' });
      else postMessage({ saved: true, scores: readScores() });
      if (syncAgain) { syncAgain = false; persist(); }
    });
  }

  // --- Quick save and load ---------------------------------------------------
  // The state is kept in the data folder (the browser's lasting storage).
  // Both are done by the game at its next flip (quick_state.cpp).

  // One state for each song: a state holds its song's round.
  function quickStateFile() {
    return kDataDir + '/' + (songName ? 'quick-' + songName.slice(0, 16) + '.qst' : 'quick.qst');
  }
  function quickSave() { Module['_page_quick_save'](); }
  function quickLoad() {
    let bytes;
    try {
      bytes = FS.readFile(quickStateFile());
    } catch (e) {
      postMessage({ stateFailed: 'No state saved yet for this song: save one first.' });
      return;
    }
    const room = Module['_page_quick_load_room'](bytes.length);
    HEAPU8.set(bytes, room);
    Module['_page_quick_load']();
  }
  function stateSaved(bytes, error) {
    if (!bytes) {
      postMessage({ stateFailed: 'The state could not be saved: ' + error });
      return;
    }
    FS.writeFile(quickStateFile(), bytes);
    postMessage({ stateSaved: bytes.length });
    persist();
  }
  function stateLoaded(loaded, error) {
    if (loaded) postMessage({ stateLoaded: true });
    else postMessage({ stateFailed: 'The saved state cannot be loaded: ' + error });
  }

  // --- The page's messages ---------------------------------------------------

  const kDroppedReplay = kDataDir + '/replays/dropped.qrp';
  let touchTaken = 0;  // the number of the latest touch state taken
  let keyText = 0;  // a buffer in the game's memory for a key's name
  const kKeyTextBytes = 64;
  function take(data) {
    if ('frameBack' in data) {
      freeFrames.push(new Uint8Array(data.frameBack));
    } else if ('key' in data) {
      if (!keyText) keyText = Module['_malloc'](kKeyTextBytes);
      stringToUTF8(data.key, keyText, kKeyTextBytes);
      Module['_page_key'](keyText, data.down ? 1 : 0, data.alt ? 1 : 0);
    } else if ('releaseKeys' in data) {
      Module['_page_release_keys']();
    } else if ('touch' in data) {
      Module['_page_touch'](data.touch);
      touchTaken = data.number;
    } else if ('pads' in data) {
      Module['_page_pads_clear']();
      for (const pad of data.pads) Module['_page_pad'](pad.x, pad.y, pad.pressed);
      Module['_page_pads_done']();
    } else if ('paused' in data) {
      if (data.paused === paused) return;
      paused = data.paused;
      Module['_page_set_paused'](paused ? 1 : 0);
      if (!paused && heldWakeUp) {
        const wakeUp = heldWakeUp;
        heldWakeUp = null;
        resumeSoon(wakeUp);
      }
    } else if ('ask' in data) {
      postMessage({ answer: data.ask, state: {
        consoleMs: Module['_page_console_ms'](), contacts: Module['_page_contacts'](), buttons: Module['_page_buttons'](),
      } });
    } else if ('quickSave' in data) {
      quickSave();
    } else if ('quickLoad' in data) {
      quickLoad();
    } else if ('lastRound' in data) {
      const data0 = Module['_page_last_round_data']();
      postMessage({ lastRound: HEAPU8.slice(data0, data0 + Module['_page_last_round_size']()) });
    } else if ('forgetSong' in data) {
      forgetSong(data.forgetSong);
    } else if ('dropped' in data) {
      try { FS.mkdir(kDataDir + '/replays'); } catch (e) { /* already there */ }
      FS.writeFile(kDroppedReplay, data.dropped);
      // The replay plays from lasting storage after the page powers on again.
      FS.syncfs(false, function (error) {
        if (error) postMessage({ storageRefused: 'The browser refuses this page storage: a dropped replay cannot be played here.' });
        else postMessage({ playDropped: '?replay=' + kDroppedReplay });
      });
    }
  }
  // A song forgotten with what the game kept of it: its own score table,
  // quick state and best round (named by the first 16 digits of its name)
  // and the kept rounds played to it.
  function forgetSong(name) {
    if (!/^[0-9a-f]{64}$/.test(name)) return;
    const short = name.slice(0, 16);
    const files = [kDataDir + '/scores-' + short + '.dat', kDataDir + '/quick-' + short + '.qst',
                   kDataDir + '/replays/best-' + short + '.qrp'];
    let rounds = [];
    try { rounds = FS.readdir(kDataDir + '/replays').filter(function (f) { return /^round-.*\.qrp$/.test(f); }); }
    catch (e) { /* no replays yet */ }
    const kPathBytes = 256;
    const text = Module['_malloc'](2 * kPathBytes);
    stringToUTF8(name, text + kPathBytes, kPathBytes);
    for (const round of rounds) {
      const path = kDataDir + '/replays/' + round;
      stringToUTF8(path, text, kPathBytes);
      if (Module['_page_replay_of_song'](text, text + kPathBytes)) files.push(path);
    }
    Module['_free'](text);
    let removed = 0;
    for (const file of files) {
      try { FS.unlink(file); ++removed; } catch (e) { /* not kept */ }
    }
    FS.syncfs(false, function (error) {
      if (error) postMessage({ storageRefused: 'The browser refused to forget the song\'s scores and replays.' });
      postMessage({ songForgotten: removed });
    });
  }

  onmessage = function (event) {
    const data = event.data;
    if ('options' in data) { takeOptions(data); return; }
    if ('sound' in data) { soundPort = data.sound; return; }
    if (runtimeReady) take(data);
    else early.push(data);
  };

  // --- A player's file taken (page_song.cpp) -----------------------------------

  function songTaken(file, name, title, artist, seconds, error) {
    if (file) postMessage({ songTaken: { file: file, name: name, title: title, artist: artist, seconds: seconds } }, [file.buffer]);
    else postMessage({ songRefused: error });
  }
  function songPlaying(title, artist) { postMessage({ songPlaying: { title: title, artist: artist } }); }

  return { wait, present, flipped, message, poweredOff, audioPlay, persist, stateSaved, stateLoaded, songTaken,
           songPlaying };
})();
