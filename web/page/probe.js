// What the tests and the benchmarks read of the page (window.mcevalProbe),
// and the clock the records tests may set. The run keeps its state here
// (state, the counts, the waits), and its flow control reads it back: the
// probe shows what the page does, it is not a copy of it.
export const probe = {
  terminal: null,
  state: 'starting', // 'running', 'ended' or 'failed'
  runs: 0,
  bells: 0, // bytes 7 the terminal met in this run
  beeps: 0, // of them, the ones that sounded
  pendingWrites: 0, // output handed to the terminal, not yet on the screen
  pendingBytes: 0, // the same in bytes
  waitingForKey: false,
  queuedKeys: 0, // keys typed ahead, not yet handed to the program
  escapeHeld: false, // an Escape waits to see whether Tab follows
  pauses: 0, // pauses the program made in this run
  scheduled: 0, // callbacks of runs still to come (pauses, turns, held bells)
  readyAt: null, // when the first prompt stood complete (ms since navigation)
  settledAt: null, // when the program last came to wait with all shown
  font: 'loading', // the embedded font: 'loading', then 'loaded' or 'failed'
  // the records' clock; whether their store is counted (or known to be
  // refused), and how many records are on their way to it
  records: { now: () => new Date(), ready: false, pending: 0 },
  recordsViewDrawn: 0, // how often the view of the records was drawn
  fits: 0, // how often the terminal was fitted to the screen
};

// Shown to the tests once the terminal is open: they wait for it.
export function publishProbe(terminal) {
  probe.terminal = terminal;
  window.mcevalProbe = probe;
}
