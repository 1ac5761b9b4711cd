// A screen reader is given the screen's text whenever the program comes to
// wait with all of it shown: each new screen and each prompt is read. The
// terminal's own reading follows every character written, which a long
// paste at a prompt turns into an endless text; this reads whole screens.
//
// Read when the terminal has drawn the screen, in the frame it is drawn in,
// so that the page's first screen is not held back for it. By then the
// program may have gone on (keys typed at once): a screen that whole() no
// longer holds to be whole is left to the next one.
import { elementById } from './elements.js';

const screenText = elementById('screen-text', HTMLElement);
let scheduled = false;

/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {() => boolean} whole
 */
export function announceScreen(terminal, whole) {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(() => {
    scheduled = false;
    if (whole()) announceNow(terminal);
  });
}

/** @param {import('@xterm/xterm').Terminal} terminal */
function announceNow(terminal) {
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < terminal.rows; ++y) {
    const row = buffer
      .getLine(buffer.viewportY + y)
      ?.translateToString(true)
      .trim();
    if (row !== undefined && row !== '') rows.push(row);
  }
  const text = rows.join('\n');
  if (screenText.textContent !== text) screenText.textContent = text;
}
