// The runs of the program on one terminal, one at a time, and the flow
// between each and the terminal: the first screen shown before the program
// has started, the output it writes, the keys typed for it, its pauses, its
// end; the break key and the touch stop, which end it at once; a fresh
// start. What it works with is handed in (run.js hands in the page's), so
// that it runs as well on stand-ins. The program calls the page through
// Module.host (host.js).
import { createHost } from './host.js';
import { keptOf, takeEnd } from './keys.js';
import { pauseDeadline } from './pacing.js';
import { runClosed, runOpened } from './run_open.js';
import { createTouchStop } from './touch_stop.js';
import { kTypedAheadKeys } from 'mceval:shared';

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
export const kEndedMessage = '終了しました。';
export const kCannotRunMessage =
  'このブラウザでは評価を実行できないため、新しい版のブラウザか別のブラウザでお試しください。';

/**
 * The terminal, as far as the runs use it.
 * @typedef {Pick<import('@xterm/xterm').Terminal, 'write' | 'reset' | 'hasSelection' | 'clearSelection'>} RunTerminal
 */
/**
 * The time, and callbacks for later (schedule.js): after milliseconds, and
 * in a task after the next frame.
 * @typedef {object} Clock
 * @property {() => number} now
 * @property {(callback: () => void, milliseconds: number) => void} later
 * @property {(go: () => void) => void} afterNextFrame
 */
/**
 * The program's runs, as the page makes them (program.js): whether the
 * browser can run it, and a run started with the page's side of its calls,
 * made as long as wanted() holds; failed() and aborted() where it cannot
 * be made or aborts. Its promise is rejected where the start fails later.
 * @typedef {object} ProgramRuns
 * @property {() => boolean} available
 * @property {(host: import('./host.js').Host, wanted: () => boolean, failed: (error: unknown) => void,
 *   aborted: (what: unknown) => void) => Promise<unknown>} start
 */
/**
 * What the runner works with: the terminal; the page's controls (the
 * restart control, the touch stop, the touch keys) and what it says of the
 * run (the status line, the sentence where the program cannot run, the
 * page's main element, which is marked failed then); how a whole screen is
 * read to a screen reader (announce.js); the program; where a record goes;
 * the clock.
 * @typedef {object} RunnerParts
 * @property {RunTerminal} terminal
 * @property {HTMLButtonElement} restartButton
 * @property {HTMLButtonElement} stopButton
 * @property {Iterable<HTMLButtonElement>} touchKeys
 * @property {HTMLElement} statusElement
 * @property {HTMLElement} cannotRunElement
 * @property {HTMLElement} mainElement
 * @property {(whole: () => boolean) => void} announce
 * @property {ProgramRuns} program
 * @property {(code: string, advice: string) => void} record
 * @property {Clock} clock
 */

// One run of the program, as the page keeps it.
export class Run {
  /** @param {number} now */
  constructor(now) {
    /** @type {Uint8Array[]} written since the last wait, not yet drawn */
    this.output = [];
    /** @type {string[]} keystrokes typed ahead, one terminal batch each */
    this.keys = [];
    this.offset = 0; // how much of the first batch was taken already
    this.queued = 0; // characters in keys from offset on
    /** @type {((value?: unknown) => void) | null} the program's wait for a key, when it waits */
    this.keyWaiter = null;
    this.ended = false; // nothing more of it is drawn, rung or answered
    this.pacingDeadline = 0; // when the pause under way ends
    this.sliceStart = now;
    /** @type {Uint8Array | null} the first screen shown before the program started */
    this.opening = null;
    this.bells = 0; // bytes 7 the terminal met in this run
    this.beeps = 0; // of them, the ones that sounded
    this.pauses = 0; // pauses the program made
  }

  // What the program is handed at one wait of what was typed ahead.
  /** @returns {string} */
  takeKeys() {
    const batch = this.keys[0];
    const end = takeEnd(batch, this.offset);
    const taken = batch.slice(this.offset, end);
    if (end === batch.length) {
      this.keys.shift();
      this.offset = 0;
    } else {
      this.offset = end;
    }
    this.queued -= taken.length;
    return taken;
  }

  // The run is over: what it queued is dropped, and its waits stay
  // unanswered.
  end() {
    this.ended = true;
    this.output = [];
    this.keys = [];
    this.queued = 0;
    this.keyWaiter = null;
  }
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

// The runs of the program on a terminal: start, type, the stop control's
// press, and what the bell needs to know.
export class Runner {
  /** @type {RunnerParts} */
  #parts;
  /** @type {Run | null} the run under way, or the last */
  #run = null;
  // The run of each write the terminal has not finished, oldest first: the
  // first is the one it is working on, so a bell is known to be of that run.
  /** @type {Run[]} */
  #drawing = [];
  // Whoever waits for the terminal to be down to the low mark, and for it
  // to have drawn all it was handed.
  /** @type {(() => void)[]} */
  #drainWaiters = [];
  /** @type {(() => void)[]} */
  #idleWaiters = [];
  #touchStop;

  /** @param {RunnerParts} parts */
  constructor(parts) {
    this.#parts = parts;
    this.#touchStop = createTouchStop(parts.stopButton, () => this.breakRun());
    const runner = this;
    // Where the runs stand: the run's state ('starting', 'running', 'ended'
    // or 'failed'), how many there were, the output handed to the terminal
    // and not yet on the screen, whether the program waits for a key, and
    // when it first and last came to wait with all shown; and what the run
    // under way has met so far. What the probe shows (probe.js).
    this.facts = {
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
        return runner.#run?.queued ?? 0;
      },
      get bells() {
        return runner.#run?.bells ?? 0;
      },
      get beeps() {
        return runner.#run?.beeps ?? 0;
      },
      get pauses() {
        return runner.#run?.pauses ?? 0;
      },
    };
  }

  // The run under way (null before the first), as a run's identity.
  /** @returns {Run | null} */
  current() {
    return this.#run;
  }

  /**
   * @param {Run} run
   * @returns {boolean}
   */
  live(run) {
    return run === this.#run && !run.ended;
  }

  /** @returns {boolean} */
  running() {
    return this.facts.state === 'running';
  }

  // How many more keys the run under way takes typed ahead.
  /** @returns {number} */
  room() {
    return this.#run !== null && this.running() ? kTypedAheadKeys - this.#run.queued : 0;
  }

  // The run of the write the terminal is working on.
  /** @returns {Run | undefined} */
  runOfBell() {
    return this.#drawing[0];
  }

  pressStop() {
    this.#touchStop.press();
  }

  // The screen is whole when everything written is drawn and the program
  // waits for a key, or has ended.
  #whole() {
    const facts = this.facts;
    return facts.pendingWrites === 0 && (facts.waitingForKey || facts.state === 'ended');
  }

  #noteSettled() {
    if (!this.#whole()) return;
    if (this.facts.waitingForKey) {
      this.facts.settledAt = this.#parts.clock.now();
      if (this.facts.readyAt === null) this.facts.readyAt = this.facts.settledAt;
    }
    this.#parts.announce(() => this.#whole());
  }

  // Output goes to the terminal in parts of at most kWriteBytes: the
  // terminal parses each write in one go, and yields to the browser only
  // between writes.
  /**
   * @param {Run} run
   * @param {Uint8Array} bytes
   */
  #draw(run, bytes) {
    for (let at = 0; at < bytes.length; at += kWriteBytes) {
      this.#drawPart(run, bytes.subarray(at, Math.min(bytes.length, at + kWriteBytes)));
    }
  }

  /**
   * @param {Run} run
   * @param {Uint8Array} bytes
   */
  #drawPart(run, bytes) {
    const facts = this.facts;
    facts.pendingWrites += 1;
    facts.pendingBytes += bytes.length;
    this.#drawing.push(run);
    this.#parts.terminal.write(bytes, () => {
      this.#drawing.shift();
      facts.pendingWrites -= 1;
      facts.pendingBytes -= bytes.length;
      if (facts.pendingBytes <= kLowWaterBytes) this.#drainWaiters.splice(0).forEach((go) => go());
      if (facts.pendingWrites === 0) this.#idleWaiters.splice(0).forEach((go) => go());
      this.#noteSettled();
    });
  }

  // What the program wrote since its last wait goes to the terminal in one
  // write, when it comes to wait.
  /** @param {Run} run */
  #flush(run) {
    const parts = run.output;
    if (parts.length === 0) return;
    run.output = [];
    const bytes = parts.length === 1 ? parts[0] : joined(parts);
    if (run.opening !== null) {
      const shown = run.opening;
      run.opening = null;
      if (sameBytes(bytes, shown)) return;
      this.#parts.terminal.reset();
    }
    this.#draw(run, bytes);
  }

  // Resolves when the program may go on: at once, after a turn for the
  // browser, or once the terminal has caught up. An ended run's wait is
  // never answered, so the program stops where it is and is dropped.
  /**
   * @param {Run} run
   * @returns {Promise<void>}
   */
  #turn(run) {
    const clock = this.#parts.clock;
    return new Promise((resolve) => {
      if (!this.live(run)) return;
      const go = () => {
        if (!this.live(run)) return;
        run.sliceStart = clock.now();
        resolve();
      };
      this.#flush(run);
      if (this.facts.pendingBytes > kHighWaterBytes) this.#drainWaiters.push(go);
      else if (clock.now() - run.sliceStart > kSliceMs) clock.later(go, 0);
      else resolve();
    });
  }

  // What the host's calls do for one run (host.js).
  /**
   * @param {Run} run
   * @returns {import('./host.js').RunCalls}
   */
  #runCalls(run) {
    const clock = this.#parts.clock;
    return {
      live: () => this.live(run),
      record: this.#parts.record,
      write(bytes) {
        run.output.push(bytes);
      },
      keys: async () => {
        await this.#turn(run);
        if (run.queued === 0) {
          this.facts.waitingForKey = true;
          run.pacingDeadline = 0;
          this.#noteSettled();
          await new Promise((resolve) => {
            run.keyWaiter = resolve;
          });
        }
        return run.takeKeys();
      },
      pause: async (milliseconds) => {
        await this.#turn(run);
        run.pauses += 1;
        const now = clock.now();
        run.pacingDeadline = pauseDeadline(now, run.pacingDeadline, milliseconds);
        await new Promise((resolve) => {
          clock.later(() => {
            if (this.live(run)) resolve(undefined);
          }, run.pacingDeadline - now);
        });
      },
      end: () => {
        this.#flush(run);
        this.#endRun(run, kEndedMessage);
      },
      fail: (reason) => this.#cannotRun(reason),
    };
  }

  // The run is over, and the keyboard goes on to the restart control.
  /**
   * @param {Run} run
   * @param {string} message
   */
  #endRun(run, message) {
    const { restartButton, statusElement } = this.#parts;
    run.end();
    this.facts.state = 'ended';
    this.facts.waitingForKey = false;
    runClosed();
    statusElement.textContent = message;
    restartButton.disabled = false;
    this.#touchStop.enable(false);
    restartButton.focus();
  }

  // The break key, from the keyboard or the touch stop: the run ends at
  // once, whatever it was doing.
  breakRun() {
    const run = this.#run;
    if (run !== null && this.live(run) && this.running()) this.#endRun(run, kEndedMessage);
  }

  // The browser cannot run the program: one plain sentence for the user,
  // the details for a developer in the console, and no restart, which could
  // only fail again.
  // The sentence stands where the terminal would be, which is put away with
  // its cursor, and no touch key takes a press.
  /** @param {unknown} detail */
  #cannotRun(detail) {
    const { restartButton, statusElement, cannotRunElement, mainElement, touchKeys } = this.#parts;
    console.error('mceval:', detail);
    if (this.#run !== null) this.#run.ended = true;
    this.facts.state = 'failed';
    this.facts.waitingForKey = false;
    runClosed();
    statusElement.textContent = '';
    cannotRunElement.textContent = kCannotRunMessage;
    cannotRunElement.hidden = false;
    mainElement.classList.add('failed');
    for (const key of touchKeys) key.disabled = true;
    restartButton.disabled = true;
    restartButton.hidden = true;
    this.#touchStop.enable(false);
  }

  // Keys as typed: one terminal batch is one keystroke (or one paste).
  /** @param {string} data */
  type(data) {
    const run = this.#run;
    if (run === null || !this.live(run) || !this.running()) return;
    if (data.includes(kBreakKey)) {
      this.breakRun();
      return;
    }
    const kept = keptOf(data, kTypedAheadKeys - run.queued);
    if (kept.length === 0) return;
    run.keys.push(kept);
    runOpened();
    run.queued += kept.length;
    if (run.keyWaiter !== null) {
      const wake = run.keyWaiter;
      run.keyWaiter = null;
      this.facts.waitingForKey = false;
      wake();
    }
  }

  // A run of the program. The page's first run is given its opening:
  // the bytes the program writes up to its first wait, as the page was
  // built with them. They are drawn at once, and the program is started
  // once they are on the screen, so that the page's first frame is not
  // held for the program's compile and start; the program's own first
  // screen is drawn then only where it differs.
  /** @param {Uint8Array | null} [opening] */
  start(opening = null) {
    const { terminal, restartButton, statusElement, program, clock } = this.#parts;
    const facts = this.facts;
    // What the last run handed the terminal is drawn before the screen is
    // reset, never on the new run's screen.
    if (facts.pendingWrites > 0) {
      facts.state = 'starting';
      restartButton.disabled = true;
      this.#idleWaiters.push(() => this.start());
      return;
    }
    if (!program.available()) {
      this.#cannotRun('WebAssembly is not available');
      return;
    }
    const run = new Run(clock.now());
    this.#run = run;
    facts.runs += 1;
    facts.state = 'running';
    facts.waitingForKey = false;
    statusElement.textContent = '';
    restartButton.disabled = true;
    this.#touchStop.enable(true);
    // A terminal that has shown nothing yet needs no reset.
    if (facts.runs > 1) terminal.reset();
    // Clearing a selection draws the terminal's rows again, even where
    // there is none.
    if (terminal.hasSelection()) terminal.clearSelection();
    const go = () => {
      if (this.live(run)) this.#startProgram(run);
    };
    if (opening === null) {
      go();
      return;
    }
    run.opening = opening;
    this.#draw(run, opening);
    // Once the first screen is drawn, in a task after the frame that shows it.
    this.#idleWaiters.push(() => clock.afterNextFrame(go));
  }

  /** @param {Run} run */
  #startProgram(run) {
    run.sliceStart = this.#parts.clock.now();
    /** @type {Promise<unknown>} */
    let started;
    try {
      started = this.#parts.program.start(
        createHost(this.#runCalls(run)),
        () => this.live(run),
        (error) => this.#cannotRun(error),
        (what) => {
          if (this.live(run)) this.#cannotRun(what);
        },
      );
    } catch (error) {
      this.#cannotRun(error);
      return;
    }
    started.catch((error) => {
      if (run === this.#run) this.#cannotRun(error);
    });
  }
}
