// The runs of the program on the page's terminal: the runner (runner.js)
// with the page's own controls, program, records and clock.
import { announceScreen } from './announce.js';
import { elementById, elementIn } from './elements.js';
import { canRun, startRun } from './program.js';
import { addRecord } from './records.js';
import * as runs from './runner.js';
import { afterNextFrame, later } from './schedule.js';

/** @typedef {import('./runner.js').Run} Run */

// The runs of the program on terminal: start, type, the stop control's
// press, and what the bell needs to know.
/** @param {import('@xterm/xterm').Terminal} terminal */
export function createRunner(terminal) {
  const runner = new runs.Runner({
    terminal,
    restartButton: elementById('restart', HTMLButtonElement),
    stopButton: elementById('stop', HTMLButtonElement),
    touchKeys: /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('#keys button')),
    statusElement: elementById('status', HTMLElement),
    cannotRunElement: elementById('cannot-run', HTMLElement),
    mainElement: elementIn(document, 'main', HTMLElement),
    announce: (whole) => announceScreen(terminal, whole),
    program: { available: canRun, start: startRun },
    record: addRecord,
    clock: { now: () => performance.now(), later, afterNextFrame },
  });
  return {
    /** @param {Uint8Array | null} [opening] */
    start: (opening) => runner.start(opening),
    /** @param {string} data */
    type: (data) => runner.type(data),
    pressStop: () => runner.pressStop(),
    running: () => runner.running(),
    // The run under way (null before the first), as a run's identity.
    current: () => runner.current(),
    // How many more keys the run under way takes typed ahead.
    room: () => runner.room(),
    runOfBell: () => runner.runOfBell(),
    /** @param {Run} run */
    live: (run) => runner.live(run),
    facts: runner.facts,
  };
}

/** @typedef {ReturnType<typeof createRunner>} Runner */
