// The page around the game: the canvas with whole-number scaling, the "press a
// key" prompt and Web Audio, lasting storage for the score file, the waits
// that let the page run while the game's loop is suspended, and statistics for
// the page's checks (window.quibbo).
//
// Launcher options come from the page's address: ?clock=virtual&timer-start=0
// runs with --clock virtual --timer-start 0; ?input=FILE fetches an input script
// from beside the page.

var quibboPage = (function () {
  const kWidth = 320, kHeight = 240;
  const kSampleRate = 44100;
  const kDataDir = '/data';
  const kInputDir = '/input';

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const prompt = document.getElementById('prompt');
  const status = document.getElementById('status');
  const context = canvas.getContext('2d', { alpha: false });
  const picture = context.createImageData(kWidth, kHeight);

  const stats = {
    flips: 0,
    flipTimes: [],        // performance.now() of the latest flips
    frameWork: [],        // milliseconds the game ran (did not wait) in each of those frames
    saves: 0,             // completed copies of the data folder to lasting storage
    poweredOff: null,     // the exit status once the console is off
    // The sound worklet's counts: quanta asked for, times it ran dry, frames of
    // silence for that, frames dropped (too much queued), frames queued now,
    // frames of the game's sound played, and their largest sample.
    audio: { started: false, callbacks: 0, underruns: 0, underrunFrames: 0, dropped: 0, queued: 0, played: 0, peak: 0 },
  };
  const kKeptFlipTimes = 4096;

  // --- Options from the address --------------------------------------------

  const args = [];
  let inputUrl = null;
  // (No destructuring here: emscripten's JavaScript optimizer mangles it.)
  new URLSearchParams(location.search).forEach(function (value, key) {
    if (key === 'input') {
      inputUrl = value;
      args.push('--input', kInputDir + '/' + value.replace(/.*\//, ''));
      return;
    }
    args.push('--' + key);
    if (value !== '') args.push(value);
  });
  Module['arguments'] = args;

  Module['preRun'] = (Module['preRun'] || []).concat([function () {
    FS.mkdir(kDataDir);
    FS.mount(IDBFS, {}, kDataDir);
    addRunDependency('quibbo-data');
    FS.syncfs(true, function (error) {
      if (error) console.warn('quibbo: lasting storage unavailable', error);
      removeRunDependency('quibbo-data');
    });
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
  }]);

  // --- Waits -----------------------------------------------------------------
  // The game resumes from a message task, never from a timer: timers set from
  // timers nest, and nested timers are held back to 4 ms by the browser.

  const channel = new MessageChannel();
  const resumeQueue = [];
  channel.port1.onmessage = function () { resume(resumeQueue.shift()); };
  function resumeSoon(wakeUp) {
    resumeQueue.push(wakeUp);
    channel.port2.postMessage(0);
  }
  let resumedAt = performance.now();  // the game runs from here to its next wait
  let frameWorkMs = 0;
  function resume(wakeUp) {
    resumedAt = performance.now();
    try {
      wakeUp();
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;  // power-off ends the program
    }
  }
  function wait(milliseconds, wakeUp) {
    frameWorkMs += performance.now() - resumedAt;
    if (milliseconds <= 0) resumeSoon(wakeUp);
    else setTimeout(resumeSoon, milliseconds, wakeUp);
  }

  // --- Screen ----------------------------------------------------------------

  // The largest whole number of device pixels per console pixel that fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / kWidth,
                                                  window.innerHeight * ratio / kHeight)));
    canvas.style.width = (kWidth * scale / ratio) + 'px';
    canvas.style.height = (kHeight * scale / ratio) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  function present(rgba) {
    picture.data.set(rgba);
    context.putImageData(picture, 0, 0);
  }

  function flipped(flips) {
    const now = performance.now();
    frameWorkMs += now - resumedAt;
    resumedAt = now;
    stats.flips = flips;
    if (flips % 30 === 0) offerLastRound();
    stats.flipTimes.push(now);
    stats.frameWork.push(frameWorkMs);
    frameWorkMs = 0;
    if (stats.flipTimes.length > kKeptFlipTimes) {
      stats.flipTimes.splice(0, kKeptFlipTimes / 2);
      stats.frameWork.splice(0, kKeptFlipTimes / 2);
    }
  }

  function message(text) {
    status.textContent = text;
    status.hidden = false;
  }

  function poweredOff(exitStatus) {
    stats.poweredOff = exitStatus;
    prompt.hidden = true;
    canvas.style.filter = 'brightness(0.35)';  // the last picture fades as the screen goes off
    message('The console is off. Press Enter or click to power it on again.');
    const again = function (event) {
      if (event.type === 'keydown' && event.key !== 'Enter') return;
      location.reload();
    };
    window.addEventListener('keydown', again);
    window.addEventListener('pointerdown', again);
  }

  // --- Keys the page keeps for itself ---------------------------------------

  window.addEventListener('keydown', function (event) {
    if (event.code === 'Enter' && event.altKey) {
      if (document.fullscreenElement) document.exitFullscreen();
      else if (stage.requestFullscreen) stage.requestFullscreen();
    }
  });

  // --- Sound -----------------------------------------------------------------
  // Browsers refuse sound before the player's first key or click. The game's
  // sound device drains on the page's thread; the drained frames go to a
  // worklet on the audio thread, which plays them after a short cushion.

  const workletSource = `
    const kCushionFrames = 3072;   // 70 ms held back against the page's jitter
    // The page's clock and the sound card's drift apart a little: beyond this
    // much queued (186 ms) new sound is dropped to keep the delay bounded.
    const kMaxQueuedFrames = 8192;
    const kRingFrames = 16384;
    const kReportEvery = 64;          // quanta between reports (about 0.19 s)
    class QuibboSound extends AudioWorkletProcessor {
      constructor() {
        super();
        this.ring = new Int16Array(kRingFrames * 2);
        this.read = 0;
        this.count = 0;
        this.playing = false;
        this.stats = { callbacks: 0, underruns: 0, underrunFrames: 0, dropped: 0, queued: 0, played: 0, peak: 0 };
        this.port.onmessage = (event) => this.take(event.data);
      }
      take(samples) {
        const frames = samples.length >> 1;
        if (this.count + frames > kMaxQueuedFrames) { this.stats.dropped += frames; return; }
        let write = (this.read + this.count) % kRingFrames;
        for (let i = 0; i < frames; ++i) {
          this.ring[write * 2] = samples[i * 2];
          this.ring[write * 2 + 1] = samples[i * 2 + 1];
          if (++write === kRingFrames) write = 0;
        }
        this.count += frames;
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || left;
        const n = left.length;
        let i = 0;
        if (!this.playing && this.count >= kCushionFrames) this.playing = true;
        if (this.playing) {
          for (; i < n && this.count > 0; ++i) {
            const l = this.ring[this.read * 2], r = this.ring[this.read * 2 + 1];
            left[i] = l / 32768;
            right[i] = r / 32768;
            this.stats.peak = Math.max(this.stats.peak, Math.abs(l), Math.abs(r));
            if (++this.read === kRingFrames) this.read = 0;
            --this.count;
          }
          this.stats.played += i;
          if (i < n) {
            ++this.stats.underruns;
            this.stats.underrunFrames += n - i;
            this.playing = false;
          }
        }
        for (; i < n; ++i) left[i] = right[i] = 0;
        if (++this.stats.callbacks % kReportEvery === 1) {
          this.stats.queued = this.count;
          this.port.postMessage(this.stats);
        }
        return true;
      }
    }
    registerProcessor('quibbo-sound', QuibboSound);
  `;

  let audioContext = null;
  let soundNode = null;

  function startSound() {
    if (audioContext) return;
    prompt.hidden = true;
    try {
      audioContext = new AudioContext({ sampleRate: kSampleRate, latencyHint: 'interactive' });
    } catch (error) {
      console.warn('quibbo: no sound', error);
      return;
    }
    const url = URL.createObjectURL(new Blob([workletSource], { type: 'text/javascript' }));
    audioContext.audioWorklet.addModule(url).then(function () {
      soundNode = new AudioWorkletNode(audioContext, 'quibbo-sound', { outputChannelCount: [2] });
      soundNode.port.onmessage = function (event) { Object.assign(stats.audio, event.data); };
      soundNode.connect(audioContext.destination);
      stats.audio.started = true;
    }).catch(function (error) { console.warn('quibbo: no sound', error); });
    audioContext.resume();
  }
  window.addEventListener('keydown', startSound, true);
  window.addEventListener('pointerdown', startSound, true);

  function audioPlay(samples) {
    if (soundNode) soundNode.port.postMessage(samples.slice());
  }

  // --- Lasting storage -------------------------------------------------------

  let syncing = false, syncAgain = false;
  function persist() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) console.warn('quibbo: cannot keep the score file', error);
      else ++stats.saves;
      if (syncAgain) { syncAgain = false; persist(); }
    });
  }

  // --- Replays --------------------------------------------------------------
  // The game keeps the last round's replay, stored unpacked; the download packs
  // it as the PC does (zlib). A replay file dropped on the page is unpacked,
  // kept in lasting storage and played by powering on again with ?replay=.

  const kHeaderBytes = 32, kPackingByte = 6, kPackedSizeAt = 28;
  const kDroppedReplay = kDataDir + '/replays/dropped.qrp';
  const download = document.createElement('a');
  download.textContent = 'download the last round\'s replay';
  download.href = '#';
  download.hidden = true;
  download.style.cssText = 'position:absolute;right:12px;bottom:12px;color:#ccc;font-size:12px';
  document.body.appendChild(download);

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
    const size = Module['_page_last_round_size']();
    const stored = HEAPU8.slice(Module['_page_last_round_data'](), Module['_page_last_round_data']() + size);
    repack(stored, 1, new CompressionStream('deflate')).then(function (packed) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([packed], { type: 'application/octet-stream' }));
      link.download = 'quibbo-round.qrp';
      link.click();
      URL.revokeObjectURL(link.href);
    });
  });
  function offerLastRound() {
    if (download.hidden && Module['_page_last_round_size'] && Module['_page_last_round_size']() > 0)
      download.hidden = false;
  }

  window.addEventListener('dragover', function (event) { event.preventDefault(); });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file) return;
    file.arrayBuffer().then(function (buffer) {
      const bytes = new Uint8Array(buffer);
      if (bytes.length > kHeaderBytes && bytes[kPackingByte] === 1)
        return repack(bytes, 0, new DecompressionStream('deflate'));
      return bytes;
    }).then(function (stored) {
      try { FS.mkdir(kDataDir + '/replays'); } catch (e) { /* already there */ }
      FS.writeFile(kDroppedReplay, stored);
      FS.syncfs(false, function () { location.search = '?replay=' + kDroppedReplay; });
    }).catch(function (error) {
      message('quibbo: ' + file.name + ': corrupt compressed payload (' + error.message + ')');
    });
  });

  // --- For the page's checks -------------------------------------------------

  window.quibbo = {
    stats: stats,
    // The score file as the game sees it, or null.
    readScores: function () {
      try { return FS.readFile(kDataDir + '/q1scores.dat', { encoding: 'utf8' }); } catch (e) { return null; }
    },
    // The sound device's own count of running dry (the game fell behind).
    deviceUnderruns: function () { return Module['_page_device_underruns'](); },
  };

  return { wait, present, flipped, message, poweredOff, audioPlay, persist };
})();
