// One run of the program at a time, and the flow between it and the
// terminal: the first screen shown before the program has started, the
// output it writes, the keys typed for it, its pauses, its end; the break
// key and the touch stop, which end it at once; a fresh start. The program
// calls the page through Module.host (host.js).
import { announceScreen } from './announce.js';
import { createHost } from './host.js';
import { keptOf, takeEnd } from './keys.js';
import { pauseDeadline } from './pacing.js';
import { canMake, runInstance } from './program.js';
import { addRecord } from './records.js';
import { runClosed, runOpened } from './run_open.js';
import { afterNextFrame, later } from './schedule.js';
import { kTypedAheadKeys } from 'mceval:shared';
import { createTouchStop } from './touch_stop.js';

const kBreakKey = '\x03';
// Flow control: past the high mark of output the terminal has not yet
// drawn, the program waits at its next wait until the terminal is down to
// the low mark. The terminal never holds more than about the high mark, so
// it never discards, and an ended run leaves little behind it.
const kHighWaterBytes = 128 * 1024;
const kLowWaterBytes = 16 * 1024;
const kWriteBytes = 16 * 1024;
// The longest the program runs on before the browser gets a turn (keys,
// drawing, the break key).
const kSliceMs = 8;
const kEndedMessage = '終了しました。';
const kCannotRunMessage = 'このブラウザでは評価を実行できないため、新しい版のブラウザか別のブラウザでお試しください。';

const restartButton = /** @type {HTMLButtonElement} */ (document.getElementById('restart'));
const statusElement = document.getElementById('status');
const cannotRunElement = document.getElementById('cannot-run');
const stopButton = /** @type {HTMLButtonElement} */ (document.getElementById('stop'));

/**
 * One run of the program, as the page keeps it.
 * @typedef {object} Run
 * @property {Uint8Array[]} output
 * @property {string[]} keys
 * @property {number} offset
 * @property {number} queued
 * @property {((value?: unknown) => void) | null} keyWaiter
 * @property {boolean} ended
 * @property {number} pacingDeadline
 * @property {number} sliceStart
 * @property {Uint8Array | null} opening
 * @property {number} bells
 * @property {number} beeps
 * @property {number} pauses
 */
/** @returns {Run} */
function makeRun() {
  return {
    output: [], // written since the last wait, not yet drawn
    keys: [], // keystrokes typed ahead, one terminal batch each
    offset: 0, // how much of the first batch was taken already
    queued: 0, // characters in keys from offset on
    keyWaiter: null, // the program's wait for a key, when it waits
    ended: false, // nothing more of it is drawn, rung or answered
    pacingDeadline: 0, // when the pause under way ends
    sliceStart: performance.now(),
    opening: null, // the first screen shown before the program started
    bells: 0, // bytes 7 the terminal met in this run
    beeps: 0, // of them, the ones that sounded
    pauses: 0, // pauses the program made
  };
}

/**
 * @param {Uint8Array[]} parts
 * @returns {Uint8Array}
 */
function joined(parts) {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

/** @type {(a: Uint8Array, b: Uint8Array) => boolean} */
const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

const canRun = () =>
  typeof WebAssembly === 'object' && WebAssembly !== null && typeof WebAssembly.instantiate === 'function' && canMake();

// The runs of the program on terminal: start, type, the stop control's
// press, and what the bell needs to know.
/** @param {import('@xterm/xterm').Terminal} terminal */
export function createRunner(terminal) {
  /** @type {Run | null} */
  let run = null;
  // Where the runs stand: the run's state ('starting', 'running', 'ended'
  // or 'failed'), how many there were, the output handed to the terminal
  // and not yet on the screen, whether the program waits for a key, and
  // when it first and last came to wait with all shown; and what the run
  // under way has met so far. What the probe shows (probe.js).
  const status = {
    state: 'starting',
    runs: 0,
    pendingWrites: 0,
    pendingBytes: 0,
    waitingForKey: false,
    /** @type {number | null} */
    readyAt: null,
    /** @type {number | null} */
    settledAt: null,
    get queuedKeys() {
      return run?.queued ?? 0;
    },
    get bells() {
      return run?.bells ?? 0;
    },
    get beeps() {
      return run?.beeps ?? 0;
    },
    get pauses() {
      return run?.pauses ?? 0;
    },
  };
  /** @type {(current: Run) => boolean} */
  const live = (current) => current === run && !current.ended;
  const touchStop = createTouchStop(stopButton, breakRun);

  // The run of each write the terminal has not finished, oldest first: the
  // first is the one it is working on, so a bell is known to be of that run.
  /** @type {Run[]} */
  const drawing = [];
  /** @type {(() => void)[]} */
  const drainWaiters = [];
  /** @type {(() => void)[]} */
  const idleWaiters = [];

  // The screen is whole when everything written is drawn and the program
  // waits for a key, or has ended.
  const whole = () => status.pendingWrites === 0 && (status.waitingForKey || status.state === 'ended');

  function noteSettled() {
    if (!whole()) return;
    if (status.waitingForKey) {
      status.settledAt = performance.now();
      if (status.readyAt === null) status.readyAt = status.settledAt;
    }
    announceScreen(terminal, whole);
  }

  // Output goes to the terminal in parts of at most kWriteBytes: the
  // terminal parses each write in one go, and yields to the browser only
  // between writes.
  /**
   * @param {Run} current
   * @param {Uint8Array} bytes
   */
  function draw(current, bytes) {
    for (let at = 0; at < bytes.length; at += kWriteBytes) {
      drawPart(current, bytes.subarray(at, Math.min(bytes.length, at + kWriteBytes)));
    }
  }

  /**
   * @param {Run} current
   * @param {Uint8Array} bytes
   */
  function drawPart(current, bytes) {
    status.pendingWrites += 1;
    status.pendingBytes += bytes.length;
    drawing.push(current);
    terminal.write(bytes, () => {
      drawing.shift();
      status.pendingWrites -= 1;
      status.pendingBytes -= bytes.length;
      if (status.pendingBytes <= kLowWaterBytes) drainWaiters.splice(0).forEach((go) => go());
      if (status.pendingWrites === 0) idleWaiters.splice(0).forEach((go) => go());
      noteSettled();
    });
  }

  // What the program wrote since its last wait goes to the terminal in one
  // write, when it comes to wait.
  /** @param {Run} current */
  function flush(current) {
    const parts = current.output;
    if (parts.length === 0) return;
    current.output = [];
    const bytes = parts.length === 1 ? parts[0] : joined(parts);
    if (current.opening !== null) {
      const shown = current.opening;
      current.opening = null;
      if (sameBytes(bytes, shown)) return;
      terminal.reset();
    }
    draw(current, bytes);
  }

  // Resolves when the program may go on: at once, after a turn for the
  // browser, or once the terminal has caught up. An ended run's wait is
  // never answered, so the program stops where it is and is dropped.
  /**
   * @param {Run} current
   * @returns {Promise<void>}
   */
  function turn(current) {
    return new Promise((resolve) => {
      const go = () => {
        if (!live(current)) return;
        current.sliceStart = performance.now();
        resolve();
      };
      flush(current);
      if (status.pendingBytes > kHighWaterBytes) drainWaiters.push(go);
      else if (performance.now() - current.sliceStart > kSliceMs) later(go, 0);
      else resolve();
    });
  }

  /**
   * @param {Run} current
   * @returns {string}
   */
  function takeKeys(current) {
    const batch = current.keys[0];
    const end = takeEnd(batch, current.offset);
    const taken = batch.slice(current.offset, end);
    if (end === batch.length) {
      current.keys.shift();
      current.offset = 0;
    } else {
      current.offset = end;
    }
    current.queued -= taken.length;
    return taken;
  }

  // What the host's calls do for one run (host.js).
  /**
   * @param {Run} current
   * @returns {import('./host.js').RunCalls}
   */
  function runCalls(current) {
    return {
      live: () => live(current),
      record: addRecord,
      write(bytes) {
        current.output.push(bytes);
      },
      async keys() {
        await turn(current);
        if (current.queued === 0) {
          status.waitingForKey = true;
          current.pacingDeadline = 0;
          noteSettled();
          await new Promise((resolve) => {
            current.keyWaiter = resolve;
          });
        }
        return takeKeys(current);
      },
      async pause(milliseconds) {
        await turn(current);
        current.pauses += 1;
        const now = performance.now();
        current.pacingDeadline = pauseDeadline(now, current.pacingDeadline, milliseconds);
        await new Promise((resolve) => {
          later(() => {
            if (live(current)) resolve();
          }, current.pacingDeadline - now);
        });
      },
      end() {
        flush(current);
        endRun(current, kEndedMessage);
      },
      fail: cannotRun,
    };
  }

  // The run is over: what it queued is dropped, its waits stay unanswered,
  // and the keyboard goes on to the restart control.
  /**
   * @param {Run} current
   * @param {string} message
   */
  function endRun(current, message) {
    current.ended = true;
    current.output = [];
    current.keys = [];
    current.queued = 0;
    current.keyWaiter = null;
    status.state = 'ended';
    status.waitingForKey = false;
    runClosed();
    statusElement.textContent = message;
    restartButton.disabled = false;
    touchStop.enable(false);
    restartButton.focus();
  }

  // The break key, from the keyboard or the touch stop: the run ends at
  // once, whatever it was doing.
  function breakRun() {
    if (run !== null && live(run) && status.state === 'running') endRun(run, kEndedMessage);
  }

  // The browser cannot run the program: one plain sentence for the user,
  // the details for a developer in the console, and no restart, which could
  // only fail again.
  // The sentence stands where the terminal would be, which is put away with
  // its cursor, and no touch key takes a press.
  /** @param {unknown} detail */
  function cannotRun(detail) {
    console.error('mceval:', detail);
    if (run !== null) run.ended = true;
    status.state = 'failed';
    status.waitingForKey = false;
    runClosed();
    statusElement.textContent = '';
    cannotRunElement.textContent = kCannotRunMessage;
    cannotRunElement.hidden = false;
    document.querySelector('main').classList.add('failed');
    for (const key of /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('#keys button')))
      key.disabled = true;
    restartButton.disabled = true;
    restartButton.hidden = true;
    touchStop.enable(false);
  }

  // Keys as typed: one terminal batch is one keystroke (or one paste).
  /** @param {string} data */
  function type(data) {
    const current = run;
    if (current === null || !live(current) || status.state !== 'running') return;
    if (data.includes(kBreakKey)) {
      breakRun();
      return;
    }
    const kept = keptOf(data, kTypedAheadKeys - current.queued);
    if (kept.length === 0) return;
    current.keys.push(kept);
    runOpened();
    current.queued += kept.length;
    if (current.keyWaiter !== null) {
      const wake = current.keyWaiter;
      current.keyWaiter = null;
      status.waitingForKey = false;
      wake();
    }
  }

  // The program's main, up to its first wait, where it hands the browser
  // back. Called here, not by the module as it is made (noInitialRun): the
  // module follows that call with an exit of its own, thrown and caught at
  // once, and a throw costs the start as much as the program's own work.
  // An exit the program makes itself is its end, not a failure.
  /** @param {import('mceval:program').Instance} program */
  function runMain(program) {
    try {
      program._main(0, 0);
    } catch (error) {
      if (/** @type {{ name?: string } | null} */ (error)?.name !== 'ExitStatus') throw error;
    }
  }

  // A run of the program. The page's first run is given its opening:
  // the bytes the program writes up to its first wait, as the page was
  // built with them. They are drawn at once, and the program is started
  // once they are on the screen, so that the page's first frame is not
  // held for the program's compile and start; the program's own first
  // screen is drawn then only where it differs.
  /** @param {Uint8Array | null} [opening] */
  function start(opening = null) {
    // What the last run handed the terminal is drawn before the screen is
    // reset, never on the new run's screen.
    if (status.pendingWrites > 0) {
      status.state = 'starting';
      restartButton.disabled = true;
      idleWaiters.push(() => start());
      return;
    }
    if (!canRun()) {
      cannotRun('WebAssembly is not available');
      return;
    }
    run = makeRun();
    const current = run;
    status.runs += 1;
    status.state = 'running';
    status.waitingForKey = false;
    statusElement.textContent = '';
    restartButton.disabled = true;
    touchStop.enable(true);
    // A terminal that has shown nothing yet needs no reset.
    if (status.runs > 1) terminal.reset();
    // Clearing a selection draws the terminal's rows again, even where
    // there is none.
    if (terminal.hasSelection()) terminal.clearSelection();
    const go = () => {
      if (live(current)) startProgram(current);
    };
    if (opening === null) {
      go();
      return;
    }
    current.opening = opening;
    draw(current, opening);
    // Once the first screen is drawn, in a task after the frame that shows it.
    idleWaiters.push(() => afterNextFrame(go));
  }

  /** @param {Run} current */
  function startProgram(current) {
    current.sliceStart = performance.now();
    /** @type {import('mceval:program').Instance} */
    let program;
    /** @type {Promise<unknown>} */
    let made;
    try {
      ({ instance: program, made } = runInstance(
        createHost(runCalls(current)),
        () => live(current),
        cannotRun,
        (what) => {
          if (live(current)) cannotRun(what);
        },
      ));
      if (program.calledRun) runMain(program);
      else made = made.then(() => live(current) && runMain(program));
    } catch (error) {
      cannotRun(error);
      return;
    }
    made.catch((error) => {
      if (current === run) cannotRun(error);
    });
  }

  return {
    start,
    type,
    pressStop: () => touchStop.press(),
    running: () => status.state === 'running',
    // The run under way (null before the first), as a run's identity.
    current: () => run,
    // How many more keys the run under way takes typed ahead.
    room: () => (status.state === 'running' ? kTypedAheadKeys - run.queued : 0),
    runOfBell: () => drawing[0],
    live,
    facts: status,
  };
}

/** @typedef {ReturnType<typeof createRunner>} Runner */
