// Whether a run is open: the program has been given a key since its run
// started, and the run has not ended. A page reloaded or replaced then
// would lose what was under way (an evaluation, the table being read),
// so what would do either (a new build of the site, site.js) waits for
// the run to close. A page only opened, or reloaded, has no run open.
let open = false;
/** @type {(() => void)[]} */
let waiting = [];

/** @returns {boolean} */
export const runIsOpen = () => open;

export function runOpened() {
  open = true;
}

export function runClosed() {
  open = false;
  const callbacks = waiting;
  waiting = [];
  for (const callback of callbacks) callback();
}

// callback, at once where no run is open, else once the run closes.
/** @param {() => void} callback */
export function whenRunCloses(callback) {
  if (open) waiting.push(callback);
  else callback();
}
