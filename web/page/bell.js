// The bell: a beep (sound.js) and a flash of the terminal's frame, or under
// reduced motion another colour for a moment, so that nothing flashes. No
// more than three flashes in any second (WCAG 2.3.1), with a margin for
// timers; beeps are held to the same.
import { elementById } from './elements.js';
import { later } from './schedule.js';
import { beep } from './sound.js';

const kBellsPerWindow = 3;
const kBellWindowMs = 1100;
const kCalmBellMs = 300;

const terminalElement = elementById('terminal', HTMLElement);
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

/** @type {ReturnType<typeof setTimeout> | null} */
let calmTimer = null;
function flash() {
  if (reducedMotion.matches) {
    terminalElement.classList.add('bell-calm');
    if (calmTimer !== null) clearTimeout(calmTimer);
    calmTimer = setTimeout(() => terminalElement.classList.remove('bell-calm'), kCalmBellMs);
    return;
  }
  terminalElement.classList.remove('flash');
  // Read back so that the animation starts again for a bell that follows
  // closely on the last one.
  void terminalElement.offsetWidth;
  terminalElement.classList.add('flash');
}

// At most kBellsPerWindow actions in any kBellWindowMs; bells that come
// faster are coalesced into one action when the window has room again, if
// their run is still live then.
/**
 * @param {(run: import('./run.js').Run) => void} action
 * @param {(run: import('./run.js').Run) => boolean} live
 * @returns {(run: import('./run.js').Run) => void}
 */
function limited(action, live) {
  /** @type {number[]} */
  const times = [];
  let held = false;
  /** @param {import('./run.js').Run} run */
  const tryNow = (run) => {
    const now = performance.now();
    while (times.length > 0 && now - times[0] >= kBellWindowMs) times.shift();
    if (times.length < kBellsPerWindow) {
      times.push(now);
      action(run);
      return;
    }
    if (held) return;
    held = true;
    later(
      () => {
        held = false;
        if (live(run)) tryNow(run);
      },
      times[0] + kBellWindowMs - now,
    );
  };
  return tryNow;
}

// Rings the terminal's bells: runOfBell tells the run of the write the
// terminal is working on, live whether a run may still ring.
/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {() => import('./run.js').Run | undefined} runOfBell
 * @param {(run: import('./run.js').Run) => boolean} live
 */
export function attachBell(terminal, runOfBell, live) {
  terminalElement.addEventListener('animationend', () => terminalElement.classList.remove('flash'));
  const ringFlash = limited(flash, live);
  // A beep that sounded is counted in its run.
  const ringBeep = limited((run) => {
    if (beep()) run.beeps += 1;
  }, live);
  terminal.onBell(() => {
    // A bell of a run that has ended, still in the terminal's hands, is not rung.
    const run = runOfBell();
    if (run === undefined || !live(run)) return;
    run.bells += 1;
    ringBeep(run);
    ringFlash(run);
  });
}
