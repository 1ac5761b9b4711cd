// What the tests and the benchmarks read of the page (window.mcevalProbe):
// a view of the state each module keeps for itself, read through getters
// as it stands at that moment. Nothing the page does reads it, and nothing
// written to it changes what the page does; the one thing it lets a test
// set is the records' clock, which the records module keeps (setClock).
import { fontState } from './font.js';
import { fitCount } from './layout.js';
import { recordsState, setClock } from './records.js';
import { viewDrawCount, viewReadsInWorker } from './records_view.js';
import { scheduledCount } from './schedule.js';
import { escapeHeld } from './terminal.js';

// The view of the runs of runner on terminal. Its facts: the run's state
// ('starting', 'running', 'ended' or 'failed') and how many runs there
// were; the bells the terminal met in this run and the beeps among them
// that sounded; the output handed to the terminal and not yet on the
// screen (writes and bytes); whether the program waits for a key, and the
// keys typed ahead for it; an Escape held to see whether Tab follows; the
// pauses the program made in this run; the callbacks of runs still to come
// (pauses, turns, held bells); when the first prompt stood complete and
// when the program last came to wait with all shown (ms since navigation);
// the embedded font ('loading', then 'loaded' or 'failed'); the records'
// store (counted or known refused: ready; records on their way: pending)
// and clock; how often the view of the records was drawn, and whether in
// its worker; how often the terminal was fitted to the screen.
/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {import('./run.js').Runner} runner
 */
function probeOf(terminal, runner) {
  const run = runner.facts;
  const records = {
    get now() {
      return recordsState.now;
    },
    set now(clock) {
      setClock(clock);
    },
    get ready() {
      return recordsState.ready;
    },
    get pending() {
      return recordsState.pending;
    },
  };
  return Object.freeze({
    terminal,
    get state() {
      return run.state;
    },
    get runs() {
      return run.runs;
    },
    get bells() {
      return run.bells;
    },
    get beeps() {
      return run.beeps;
    },
    get pendingWrites() {
      return run.pendingWrites;
    },
    get pendingBytes() {
      return run.pendingBytes;
    },
    get waitingForKey() {
      return run.waitingForKey;
    },
    get queuedKeys() {
      return run.queuedKeys;
    },
    get escapeHeld() {
      return escapeHeld();
    },
    get pauses() {
      return run.pauses;
    },
    get scheduled() {
      return scheduledCount();
    },
    get readyAt() {
      return run.readyAt;
    },
    get settledAt() {
      return run.settledAt;
    },
    get font() {
      return fontState();
    },
    records: Object.seal(records),
    get recordsViewDrawn() {
      return viewDrawCount();
    },
    get recordsViewInWorker() {
      return viewReadsInWorker();
    },
    get fits() {
      return fitCount();
    },
  });
}

// Shown to the tests once the terminal is open: they wait for it.
/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {import('./run.js').Runner} runner
 */
export function publishProbe(terminal, runner) {
  window.mcevalProbe = probeOf(terminal, runner);
}
