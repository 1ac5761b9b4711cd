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
  // Monospace fonts with Japanese glyphs, as Windows, macOS and iOS, Android
  // and Linux ship them; none is embedded or downloaded.
  const kFonts = [
    '"BIZ UDGothic"', '"MS Gothic"', '"ＭＳ ゴシック"', 'Osaka-Mono', '"Hiragino Kaku Gothic ProN"',
    '"Hiragino Sans"', '"Noto Sans Mono CJK JP"', '"Noto Sans CJK JP"', '"Source Han Code JP"',
    '"Droid Sans Mono"', '"Droid Sans Fallback"', '"IPAGothic"', '"VL Gothic"', '"TakaoGothic"',
    'monospace',
  ].join(', ');
  const kBaseFontSize = 20;
  const kMostCatchUpMs = 50;

  const terminalElement = document.getElementById('terminal');
  const restartButton = document.getElementById('restart');
  const statusElement = document.getElementById('status');

  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    fontFamily: kFonts,
    fontSize: kBaseFontSize,
    scrollback: 0,
    cursorBlink: false,
    // Bytes are the program's: no line end is turned into another.
    convertEol: false,
    // Option (Alt) types characters on a Mac, as everywhere else.
    macOptionIsMeta: false,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  terminal.open(terminalElement);

  // What the tests and the benchmarks read; nothing here steers the program.
  const page = {
    terminal,
    state: 'starting',  // 'running', 'ended' or 'failed'
    runs: 0,
    bells: 0,           // bytes 7 the terminal met in this run
    beeps: 0,           // of them, the ones that sounded
    pendingWrites: 0,   // output handed to the terminal, not yet on the screen
    waitingForKey: false,
    queuedKeys: 0,
    pauses: 0,          // pauses the program made in this run
    readyAt: null,      // when the first prompt stood complete (ms since navigation)
    settledAt: null,    // when the program last came to wait with all shown
  };
  window.mcevalProbe = page;

  // ---- one run of the program -------------------------------------------

  let run = null;

  function makeRun() {
    return {
      keys: [],           // keystrokes not yet taken, one terminal batch each
      takeKeys: null,     // the waiting read, when there is one
      broken: false,      // the break key came: nothing more is shown
      pacingDeadline: 0,  // when the pause under way ends
    };
  }

  function hostFor(current) {
    const isCurrent = () => current === run;
    return {
      // An evaluation that reached its advice: its code and the advice's
      // first line.
      record(code, advice) {
        if (isCurrent()) window.mcevalRecords.add(code, advice);
      },
      write(bytes) {
        if (!isCurrent() || current.broken) return;
        page.pendingWrites += 1;
        terminal.write(bytes, () => {
          page.pendingWrites -= 1;
          noteSettled();
        });
      },
      keys() {
        if (current.broken) return Promise.resolve(kBreakKey);
        if (current.keys.length > 0) {
          page.queuedKeys = current.keys.length - 1;
          return Promise.resolve(current.keys.shift());
        }
        page.waitingForKey = isCurrent();
        current.pacingDeadline = 0;
        noteSettled();
        return new Promise((resolve) => { current.takeKeys = resolve; });
      },
      // Steps are paced against a running deadline, so that a timer that
      // fires late makes the next pause shorter and the lateness does not
      // add up over a typed-out text. After a wait for a key, or a stall
      // longer than kMostCatchUpMs (a tab in the background), the pacing
      // starts afresh instead of rushing the text out.
      pause(milliseconds) {
        page.pauses += 1;
        const now = performance.now();
        const behind = now - current.pacingDeadline;
        current.pacingDeadline = (behind > kMostCatchUpMs ? now : current.pacingDeadline) + milliseconds;
        const delay = current.pacingDeadline - now;
        return new Promise((resolve) => {
          const wake = () => resolve(current.broken);
          if (delay >= 1) setTimeout(wake, delay);
          else soon(wake);
        });
      },
      end() {
        if (isCurrent()) finish('ended', '終了しました。');
        // The run is over for good: its wait is never answered.
        return new Promise(() => {});
      },
      fail(reason) {
        if (isCurrent()) finish('failed', `開始できません: ${reason}`);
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

  function noteSettled() {
    if (!page.waitingForKey || page.pendingWrites !== 0) return;
    page.settledAt = performance.now();
    if (page.readyAt === null) page.readyAt = page.settledAt;
  }

  function finish(state, message) {
    page.state = state;
    page.waitingForKey = false;
    statusElement.textContent = message;
    restartButton.disabled = false;
  }

  // Keys as typed: one terminal batch is one keystroke (or one paste).
  function type(data) {
    const current = run;
    if (current === null || page.state !== 'running' || current.broken) return;
    if (data.includes(kBreakKey)) {
      // The break key ends the run at once, even while text types itself out.
      current.broken = true;
      current.keys = [];
    }
    const batch = current.broken ? kBreakKey : data;
    if (current.takeKeys !== null) {
      const take = current.takeKeys;
      current.takeKeys = null;
      page.waitingForKey = false;
      take(batch);
    } else {
      current.keys.push(batch);
      page.queuedKeys = current.keys.length;
    }
  }

  function start() {
    run = makeRun();
    page.runs += 1;
    page.bells = 0;
    page.beeps = 0;
    page.pauses = 0;
    page.state = 'running';
    page.waitingForKey = false;
    page.queuedKeys = 0;
    statusElement.textContent = '';
    restartButton.disabled = true;
    // A terminal that has shown nothing yet needs no reset.
    if (page.runs > 1) terminal.reset();
    terminal.clearSelection();
    createMceval({
      host: hostFor(run),
      wasmBinary: wasmBytes(),
      print: () => {},
      printErr: () => {},
    }).catch((error) => { finish('failed', `開始できません: ${error}`); });
  }

  let wasm = null;
  function wasmBytes() {
    if (wasm !== null) return wasm;
    const text = atob(mcevalWasmBase64);
    wasm = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) wasm[i] = text.charCodeAt(i);
    return wasm;
  }

  // ---- keyboard ---------------------------------------------------------

  terminal.onData(type);
  // Ctrl-C copies a selection, as users expect; without one it is the break
  // key, which the terminal sends as byte 3.
  terminal.attachCustomKeyEventHandler((event) => {
    const copy = event.type === 'keydown' && event.ctrlKey && !event.altKey &&
        (event.key === 'c' || event.key === 'C') && terminal.hasSelection();
    return !copy;
  });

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
    if (audio === null || audio.state !== 'running') return;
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

  function flash() {
    terminalElement.classList.remove('flash');
    // Read back so that the animation starts again for a bell that follows
    // closely on the last one.
    void terminalElement.offsetWidth;
    terminalElement.classList.add('flash');
  }
  terminalElement.addEventListener('animationend', () => terminalElement.classList.remove('flash'));

  terminal.onBell(() => {
    page.bells += 1;
    beep();
    flash();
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
  for (const button of document.querySelectorAll('#keys button')) keepFocus(button, () => type(button.dataset.key));
  keepFocus(restartButton, start);
  window.mcevalRecords.attach(() => terminal.focus(), keepFocus);

  // ---- fit --------------------------------------------------------------

  // The terminal stays 80 x 25; its font grows or shrinks to fill the window
  // above the controls.
  function fit() {
    const controls = document.getElementById('controls').getBoundingClientRect();
    const style = getComputedStyle(document.querySelector('main'));
    const padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    const gap = parseFloat(style.rowGap) || 0;
    // The frame's border, and a pixel for rounding on either side.
    const frame = 4;
    const availableWidth = window.innerWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - frame;
    const availableHeight = window.innerHeight - padding - gap - controls.height - frame;
    const natural = terminalElement.getBoundingClientRect();
    const scale = Math.min(availableWidth / natural.width, availableHeight / natural.height);
    const size = Math.max(6, Math.floor(terminal.options.fontSize * scale * 2) / 2);
    if (size !== terminal.options.fontSize) terminal.options.fontSize = size;
  }
  window.addEventListener('resize', fit);
  fit();

  terminal.focus();
  start();
})();
