// The records' fold: where the records stand folded away (the compact
// arrangement, a narrow column beside the terminal), the fold opens and
// shows them, and closes them again. Whether it is open is kept here and
// nowhere else; the page shows it on its main element (records-open) and
// on the fold's control (aria-expanded).
import { elementById, elementIn } from './elements.js';

const main = elementIn(document, 'main', HTMLElement);
const fold = elementById('records-fold', HTMLElement);
let open = false;

/** @returns {boolean} */
export const foldOpen = () => open;

/** @param {boolean} opened */
export function openFold(opened) {
  open = opened;
  main.classList.toggle('records-open', open);
  fold.setAttribute('aria-expanded', String(open));
}

// measure, with the fold shown closed for it (layout.js measures the rooms
// so), and then as it is again.
/**
 * @template T
 * @param {() => T} measure
 * @returns {T}
 */
export function withFoldClosed(measure) {
  main.classList.remove('records-open');
  try {
    return measure();
  } finally {
    main.classList.toggle('records-open', open);
  }
}
