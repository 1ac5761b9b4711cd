// The page around the program: the terminal (xterm.js), the keys that reach
// the program, the bell, the touch keys, the end of a run and a fresh start.
// The program itself talks to this page through Module.host (see
// console/browser_console.cpp).
'use strict';

(() => {
  const kColumns = 80;
  const kRows = 25;
  const kBreakKey = '\x03';
  // A PC speaker's short beep.
  const kBeepHertz = 2000;
  const kBeepSeconds = 0.08;
  const kBeepVolume = 0.08;
  const kMostCatchUpMs = 50;
  // Keys typed ahead and kept at least, as on a terminal; past them further
  // keys are dropped, so that the break key behind them still acts.
  const kTypedAheadKeys = 1 << 20;
  // Keys handed to the program at one wait, so that what it writes for them
  // between two waits stays small.
  const kKeysPerTake = 256;
  // An escape sequence is never split between two takes; none is longer.
  const kLongestKeySequence = 16;
  // Flow control: past the high mark of output the terminal has not yet
  // drawn, the program waits at its next wait until the terminal is down to
  // the low mark. The terminal never holds more than about the high mark, so
  // it never discards, and an ended run leaves little behind it.
  const kHighWaterBytes = 128 * 1024;
  const kLowWaterBytes = 16 * 1024;
  // The longest the program runs on before the browser gets a turn (keys,
  // drawing, the break key).
  const kSliceMs = 8;
  // No more than three flashes in any second (WCAG 2.3.1), with a margin for
  // timers; beeps are held to the same.
  const kBellsPerWindow = 3;
  const kBellWindowMs = 1100;
  const kCalmBellMs = 300;
  const kEndedMessage = '終了しました。';
  const kCannotRunMessage =
      'このブラウザでは評価を実行できないため、新しい版のブラウザか別のブラウザでお試しください。';

  const terminalElement = document.getElementById('terminal');
  const restartButton = document.getElementById('restart');
  const statusElement = document.getElementById('status');
  const stopButton = document.getElementById('stop');

  // The terminal's own words, for a screen reader, in the page's language.
  Terminal.strings.promptLabel = '評価プログラムへのキー入力';
  Terminal.strings.tooMuchOutput = '出力が多いため、読み上げを省きます';

  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    fontFamily: mcevalLayout.fontFamily,
    // Opened at the size that fits, so that it measures and draws once.
    fontSize: mcevalLayout.fittingFontSize(),
    scrollback: 0,
    cursorBlink: false,
    // Bytes are the program's: no line end is turned into another.
    convertEol: false,
    // Option (Alt) types characters on a Mac, as everywhere else.
    macOptionIsMeta: false,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  terminal.open(terminalElement);
  terminal.textarea.setAttribute('aria-describedby', 'keyboard-hint');

  // What the tests and the benchmarks read; nothing here steers the program.
  const page = {
    terminal,
    state: 'starting',  // 'running', 'ended' or 'failed'
    runs: 0,
    bells: 0,           // bytes 7 the terminal met in this run
    beeps: 0,           // of them, the ones that sounded
    pendingWrites: 0,   // output handed to the terminal, not yet on the screen
    pendingBytes: 0,    // the same in bytes
    waitingForKey: false,
    queuedKeys: 0,      // keys typed ahead, not yet handed to the program
    pauses: 0,          // pauses the program made in this run
    scheduled: 0,       // callbacks of runs still to come (pauses, turns, held bells)
    readyAt: null,      // when the first prompt stood complete (ms since navigation)
    settledAt: null,    // when the program last came to wait with all shown
  };
  window.mcevalProbe = page;

  // ---- one run of the program -------------------------------------------

  let run = null;

  function makeRun() {
    return {
      output: [],         // written since the last wait, not yet drawn
      keys: [],           // keystrokes typed ahead, one terminal batch each
      offset: 0,          // how much of the first batch was taken already
      queued: 0,          // characters in keys from offset on
      keyWaiter: null,    // the program's wait for a key, when it waits
      ended: false,       // nothing more of it is drawn, rung or answered
      pacingDeadline: 0,  // when the pause under way ends
      sliceStart: performance.now(),
    };
  }

  const live = (current) => current === run && !current.ended;

  // Resolves when the program may go on: at once, after a turn for the
  // browser, or once the terminal has caught up. An ended run's wait is never
  // answered, so the program stops where it is and is dropped.
  const drainWaiters = [];
  function turn(current) {
    return new Promise((resolve) => {
      const go = () => {
        if (!live(current)) return;
        current.sliceStart = performance.now();
        resolve();
      };
      flush(current);
      if (page.pendingBytes > kHighWaterBytes) drainWaiters.push(go);
      else if (performance.now() - current.sliceStart > kSliceMs) later(go, 0);
      else resolve();
    });
  }

  // What the program wrote since its last wait goes to the terminal in one
  // write, when it comes to wait.
  function flush(current) {
    const parts = current.output;
    if (parts.length === 0) return;
    current.output = [];
    if (parts.length === 1) {
      draw(current, parts[0]);
      return;
    }
    const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    draw(current, bytes);
  }

  // The run of each write the terminal has not finished, oldest first: the
  // first is the one it is working on, so a bell is known to be of that run.
  const drawing = [];
  const idleWaiters = [];
  function draw(current, bytes) {
    page.pendingWrites += 1;
    page.pendingBytes += bytes.length;
    drawing.push(current);
    terminal.write(bytes, () => {
      drawing.shift();
      page.pendingWrites -= 1;
      page.pendingBytes -= bytes.length;
      if (page.pendingBytes <= kLowWaterBytes) drainWaiters.splice(0).forEach((go) => go());
      if (page.pendingWrites === 0) idleWaiters.splice(0).forEach((go) => go());
      noteSettled();
    });
  }

  // A cut of the first batch at most kKeysPerTake long that splits neither a
  // character (a surrogate pair) nor an escape sequence.
  function cutAt(batch, from) {
    let end = Math.min(batch.length, from + kKeysPerTake);
    if (end === batch.length) return end;
    const escape = batch.lastIndexOf('\x1b', end - 1);
    if (escape > from && end - escape < kLongestKeySequence) end = escape;
    const code = batch.charCodeAt(end - 1);
    if (code >= 0xd800 && code <= 0xdbff) end -= 1;
    return end;
  }

  function takeKeys(current) {
    const batch = current.keys[0];
    const end = cutAt(batch, current.offset);
    const taken = batch.slice(current.offset, end);
    if (end === batch.length) {
      current.keys.shift();
      current.offset = 0;
    } else {
      current.offset = end;
    }
    current.queued -= taken.length;
    page.queuedKeys = current.queued;
    return taken;
  }

  function hostFor(current) {
    return {
      // An evaluation that reached its advice: its code and the advice's
      // first line.
      record(code, advice) {
        if (live(current)) window.mcevalRecords.add(code, advice);
      },
      write(bytes) {
        if (live(current)) current.output.push(bytes);
      },
      async keys() {
        await turn(current);
        if (current.queued === 0) {
          page.waitingForKey = true;
          current.pacingDeadline = 0;
          noteSettled();
          await new Promise((resolve) => { current.keyWaiter = resolve; });
        }
        return takeKeys(current);
      },
      // Steps are paced against a running deadline, so that a timer that
      // fires late makes the next pause shorter and the lateness does not
      // add up over a typed-out text. After a wait for a key, or a stall
      // longer than kMostCatchUpMs (a tab in the background), the pacing
      // starts afresh instead of rushing the text out.
      async pause(milliseconds) {
        await turn(current);
        page.pauses += 1;
        const now = performance.now();
        const behind = now - current.pacingDeadline;
        current.pacingDeadline = (behind > kMostCatchUpMs ? now : current.pacingDeadline) + milliseconds;
        const delay = current.pacingDeadline - now;
        await new Promise((resolve) => {
          later(() => { if (live(current)) resolve(false); }, delay);
        });
        return false;
      },
      end() {
        if (live(current)) {
          flush(current);
          endRun(current, kEndedMessage);
        }
        // The run is over for good: its wait is never answered.
        return new Promise(() => {});
      },
      fail(reason) {
        if (live(current)) cannotRun(reason);
      },
    };
  }

  // A wait shorter than a timer's granularity still hands the browser back,
  // through a message rather than a timer, which browsers hold back to 4 ms.
  const channel = new MessageChannel();
  const soonQueue = [];
  channel.port1.onmessage = () => soonQueue.shift()();
  function soon(callback) {
    soonQueue.push(callback);
    channel.port2.postMessage(null);
  }

  // A run's callback for later: by a timer, or soon for less than a
  // millisecond. Counted until it has come, so that the tests can tell when
  // an ended run has nothing left to come.
  function later(callback, milliseconds) {
    page.scheduled += 1;
    const come = () => {
      page.scheduled -= 1;
      callback();
    };
    if (milliseconds >= 1) setTimeout(come, milliseconds);
    else soon(come);
  }

  function noteSettled() {
    if (page.pendingWrites !== 0) return;
    if (page.state === 'ended') announceScreen();
    if (!page.waitingForKey) return;
    page.settledAt = performance.now();
    if (page.readyAt === null) page.readyAt = page.settledAt;
    announceScreen();
  }

  // A screen reader is given the screen's text whenever the program comes to
  // wait with all of it shown: each new screen and each prompt is read. The
  // terminal's own reading follows every character written, which a long
  // paste at a prompt turns into an endless text; this reads whole screens.
  const screenText = document.getElementById('screen-text');
  function announceScreen() {
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < terminal.rows; ++y) {
      const row = buffer.getLine(buffer.viewportY + y).translateToString(true).trim();
      if (row !== '') rows.push(row);
    }
    const text = rows.join('\n');
    if (screenText.textContent !== text) screenText.textContent = text;
  }

  // The run is over: what it queued is dropped, its waits stay unanswered,
  // and the keyboard goes on to the restart control.
  function endRun(current, message) {
    current.ended = true;
    current.output = [];
    current.keys = [];
    current.queued = 0;
    current.keyWaiter = null;
    page.state = 'ended';
    page.waitingForKey = false;
    page.queuedKeys = 0;
    statusElement.textContent = message;
    restartButton.disabled = false;
    touchStop.enable(false);
    restartButton.focus();
  }

  // The break key, from the keyboard or the touch stop: the run ends at once,
  // whatever it was doing.
  function breakRun() {
    if (run !== null && live(run) && page.state === 'running') endRun(run, kEndedMessage);
  }

  // The browser cannot run the program: one plain sentence for the user, the
  // details for a developer in the console, and no restart, which could only
  // fail again.
  function cannotRun(detail) {
    console.error('mceval:', detail);
    if (run !== null) run.ended = true;
    page.state = 'failed';
    page.waitingForKey = false;
    statusElement.textContent = kCannotRunMessage;
    restartButton.disabled = true;
    restartButton.hidden = true;
    touchStop.enable(false);
  }

  // Keys as typed: one terminal batch is one keystroke (or one paste).
  function type(data) {
    const current = run;
    if (current === null || !live(current) || page.state !== 'running') return;
    if (data.includes(kBreakKey)) {
      breakRun();
      return;
    }
    const room = kTypedAheadKeys - current.queued;
    if (room <= 0) return;
    let kept = data;
    if (kept.length > room) {
      const code = kept.charCodeAt(room - 1);
      kept = kept.slice(0, code >= 0xd800 && code <= 0xdbff ? room - 1 : room);
    }
    if (kept.length === 0) return;
    current.keys.push(kept);
    current.queued += kept.length;
    page.queuedKeys = current.queued;
    if (current.keyWaiter !== null) {
      const wake = current.keyWaiter;
      current.keyWaiter = null;
      page.waitingForKey = false;
      wake();
    }
  }

  const canRun = () => typeof WebAssembly === 'object' && WebAssembly !== null &&
      typeof WebAssembly.instantiate === 'function' && typeof createMceval === 'function';

  function start() {
    // What the last run handed the terminal is drawn before the screen is
    // reset, never on the new run's screen.
    if (page.pendingWrites > 0) {
      page.state = 'starting';
      restartButton.disabled = true;
      idleWaiters.push(start);
      return;
    }
    if (!canRun()) {
      cannotRun('WebAssembly is not available');
      return;
    }
    run = makeRun();
    const current = run;
    page.runs += 1;
    page.bells = 0;
    page.beeps = 0;
    page.pauses = 0;
    page.state = 'running';
    page.waitingForKey = false;
    page.queuedKeys = 0;
    statusElement.textContent = '';
    restartButton.disabled = true;
    touchStop.enable(true);
    // A terminal that has shown nothing yet needs no reset.
    if (page.runs > 1) terminal.reset();
    terminal.clearSelection();
    let module;
    try {
      module = createMceval({
        host: hostFor(current),
        // The module compiled once (index.html), a fresh instance each run:
        // made at once where the module is there already, so that the
        // program hands its first screen to the terminal in the task that
        // opened it, with no turn of the browser in between.
        instantiateWasm(imports, receive) {
          if (mcevalWasm.module !== null) {
            let instance = null;
            try {
              instance = new WebAssembly.Instance(mcevalWasm.module, imports);
            } catch {
              // A browser that makes instances only asynchronously: below.
            }
            if (instance !== null) {
              receive(instance);
              return instance.exports;
            }
          }
          mcevalWasm.compiled.then((compiled) => WebAssembly.instantiate(compiled, imports)).then(
              (instance) => receive(instance),
              (error) => { if (live(current)) cannotRun(error); });
          return {};
        },
        print: () => {},
        printErr: (text) => console.error(text),
        onAbort: (what) => { if (live(current)) cannotRun(what); },
      });
    } catch (error) {
      cannotRun(error);
      return;
    }
    Promise.resolve(module).catch((error) => { if (current === run) cannotRun(error); });
  }

  // ---- keyboard ---------------------------------------------------------

  terminal.onData(type);
  // Ctrl-C copies a selection, as users expect; without one it is the break
  // key, which the terminal sends as byte 3. Tab is the program's while it
  // runs; Escape and then Tab (or Shift-Tab) leaves the terminal for the
  // controls, the way editors with a terminal in them do it. Escape itself
  // still reaches the program. Once a run has ended, Tab moves on as anywhere.
  let afterEscape = false;
  const kModifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.key === 'Tab' && (afterEscape || page.state !== 'running')) {
      if (event.type === 'keydown') afterEscape = false;
      return false;
    }
    if (event.type !== 'keydown') return true;
    if (!kModifierKeys.has(event.key)) afterEscape = event.key === 'Escape';
    const copy = event.ctrlKey && !event.altKey && (event.key === 'c' || event.key === 'C') &&
        terminal.hasSelection();
    return !copy;
  });
  terminal.textarea.addEventListener('blur', () => { afterEscape = false; });

  // ---- the bell ---------------------------------------------------------

  // Browsers allow sound only after the user's first key or touch; the audio
  // is set up then. Until then the flash alone shows the bell.
  let audio = null;
  function unlockAudio() {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    if (audio === null) audio = new AudioContext();
    if (audio.state === 'suspended') audio.resume().catch(() => {});
  }
  window.addEventListener('keydown', unlockAudio, true);
  window.addEventListener('pointerdown', unlockAudio, true);

  function beep() {
    if (!mcevalSound.isOn() || audio === null || audio.state !== 'running') return;
    const oscillator = audio.createOscillator();
    const volume = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = kBeepHertz;
    volume.gain.value = kBeepVolume;
    oscillator.connect(volume).connect(audio.destination);
    const now = audio.currentTime;
    oscillator.start(now);
    oscillator.stop(now + kBeepSeconds);
    page.beeps += 1;
  }

  // Under reduced motion the frame takes another colour for a moment
  // instead: nothing flashes.
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  let calmTimer = null;
  function flash() {
    if (reducedMotion.matches) {
      terminalElement.classList.add('bell-calm');
      clearTimeout(calmTimer);
      calmTimer = setTimeout(() => terminalElement.classList.remove('bell-calm'), kCalmBellMs);
      return;
    }
    terminalElement.classList.remove('flash');
    // Read back so that the animation starts again for a bell that follows
    // closely on the last one.
    void terminalElement.offsetWidth;
    terminalElement.classList.add('flash');
  }
  terminalElement.addEventListener('animationend', () => terminalElement.classList.remove('flash'));

  // At most kBellsPerWindow actions in any kBellWindowMs; bells that come
  // faster are coalesced into one action when the window has room again.
  function limited(action) {
    const times = [];
    let held = false;
    const tryNow = (current) => {
      const now = performance.now();
      while (times.length > 0 && now - times[0] >= kBellWindowMs) times.shift();
      if (times.length < kBellsPerWindow) {
        times.push(now);
        action();
        return;
      }
      if (held) return;
      held = true;
      later(() => {
        held = false;
        if (live(current)) tryNow(current);
      }, times[0] + kBellWindowMs - now);
    };
    return tryNow;
  }
  const ringFlash = limited(flash);
  const ringBeep = limited(beep);

  terminal.onBell(() => {
    // A bell of a run that has ended, still in the terminal's hands, is not rung.
    const current = drawing[0];
    if (current === undefined || !live(current)) return;
    page.bells += 1;
    ringBeep(current);
    ringFlash(current);
  });

  // ---- touch keys and the restart control -------------------------------

  // Pressing a button must not take the focus from the terminal, so that
  // typing still reaches the program. A button used from the keyboard or a
  // mouse hands the focus back; a touch does not, since focusing the input
  // field from a touch opens the soft keyboard, which the buttons are there
  // to spare.
  let pressedBy = null;
  function keepFocus(button, action) {
    button.addEventListener('pointerdown', (event) => {
      pressedBy = event.pointerType;
      event.preventDefault();
    });
    button.addEventListener('click', () => {
      const touched = pressedBy === 'touch' || pressedBy === 'pen';
      pressedBy = null;
      action();
      if (!touched) terminal.focus();
    });
  }
  // Each touch key says what it sends.
  const sends = (key) => (key === '\r' ? 'Enter キー（改行）を送る' : `「${key}」を送る`);
  for (const button of document.querySelectorAll('#keys button')) {
    button.setAttribute('aria-label', sends(button.dataset.key));
    keepFocus(button, () => type(button.dataset.key));
  }
  keepFocus(restartButton, start);
  keepFocus(document.getElementById('sound'), mcevalSound.toggle);
  const touchStop = mcevalLayout.touchStop(stopButton, breakRun);
  keepFocus(stopButton, () => touchStop.press());
  window.mcevalRecords.attach(() => terminal.focus(), keepFocus);

  mcevalLayout.attach(terminal);

  terminal.focus();
  start();
})();
