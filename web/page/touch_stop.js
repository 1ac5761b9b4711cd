// A stop by touch, which a stray tap cannot set off: the first press arms
// the button and says how to go on; a second press, from kConfirmNotBeforeMs
// (when the button becomes 'confirmable') up to kConfirmWithinMs after the
// first, stops. A press in between is taken as part of the first, so that
// one bouncing tap or a double tap does not count twice.
import { dataOf } from './elements.js';

const kConfirmWithinMs = 4000;
const kConfirmNotBeforeMs = 350;

/**
 * @param {HTMLButtonElement} button
 * @param {() => void} stop
 */
export function createTouchStop(button, stop) {
  const label = button.textContent;
  const armedLabel = dataOf(button, 'armedLabel');
  /** @type {ReturnType<typeof setTimeout>[]} */
  let timers = [];
  const disarm = () => {
    for (const timer of timers) clearTimeout(timer);
    timers = [];
    button.classList.remove('armed', 'confirmable');
    button.textContent = label;
  };
  return {
    press() {
      if (button.classList.contains('confirmable')) {
        disarm();
        stop();
      } else if (!button.classList.contains('armed')) {
        button.classList.add('armed');
        button.textContent = armedLabel;
        timers = [
          setTimeout(() => button.classList.add('confirmable'), kConfirmNotBeforeMs),
          setTimeout(disarm, kConfirmWithinMs),
        ];
      }
    },
    /** @param {boolean} enabled */
    enable(enabled) {
      disarm();
      button.removeAttribute('aria-disabled');
      button.disabled = !enabled;
    },
  };
}
