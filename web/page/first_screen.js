// The program's first screen as the page holds it, as text on the
// terminal's grid (web/first_screen.mjs): sized before the page is first
// drawn, the keys typed on it kept, and handed over, with the screen, to
// the terminal once it has drawn the same cells.
import { kColumns, kRows } from 'mceval:shared';
import { fontFamily, measureText } from './font.js';
import { earlyKeyData } from './early_keys.js';

const element = () => document.getElementById('first-screen');

// The cells as the terminal lays them out at a font size: the font's "W"
// across, whole device pixels down, the whole grid in whole pixels; and
// the spacing that puts each character of a run on its cells, as the
// terminal spaces them: a wide one (wide, one of the screen's) on two.
/**
 * @param {number} fontSize
 * @param {string} wide
 */
function cells(fontSize, wide) {
  const w = measureText(fontSize, 'W');
  const ratio = window.devicePixelRatio || 1;
  const height = Math.round((Math.ceil((w.fontBoundingBoxAscent + w.fontBoundingBoxDescent) * ratio) * kRows) / ratio);
  const width = Math.round(w.width * kColumns);
  const cell = width / kColumns;
  const wideSpacing = wide === '' ? 0 : 2 * cell - measureText(fontSize, wide).width;
  return { width, rowHeight: height / kRows, spacing: cell - w.width, wideSpacing };
}

// The first screen at the font size the page was arranged for.
/** @param {number} fontSize */
export function sizeFirstScreen(fontSize) {
  const screen = element();
  if (screen === null) return;
  const wide = [...(screen.querySelector('.wide')?.textContent ?? '')][0] ?? '';
  const { width, rowHeight, spacing, wideSpacing } = cells(fontSize, wide);
  const { style } = screen;
  style.display = 'block';
  style.fontFamily = fontFamily;
  style.fontSize = `${fontSize}px`;
  style.letterSpacing = `${spacing}px`;
  style.setProperty('--first-screen-width', `${width}px`);
  style.setProperty('--first-screen-row', `${rowHeight}px`);
  style.setProperty('--first-screen-wide-spacing', `${wideSpacing}px`);
}

// Keys typed before the terminal is there, in the order typed: kept on
// the document (so that the page's later script finds them), each as the
// terminal would have sent it. What is typed into a field (the note) is
// the field's.
/** @type {(target: EventTarget | null) => boolean} */
const isField = (target) => target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
export function keepEarlyKeys() {
  /** @type {string[]} */
  const kept = [];
  /** @param {KeyboardEvent} event */
  const keep = (event) => {
    if (event.defaultPrevented || event.isComposing || isField(event.target)) return;
    const data = earlyKeyData(event);
    if (data === null) return;
    event.preventDefault();
    kept.push(data);
  };
  document.addEventListener('keydown', keep);
  document.mcevalEarlyKeys = {
    kept,
    stop: () => document.removeEventListener('keydown', keep),
  };
}

// The keys kept so far, handed to type in order; from now on the terminal
// takes them.
/** @param {(data: string) => void} type */
export function handOverKeys(type) {
  const early = document.mcevalEarlyKeys;
  if (early === undefined) return;
  delete document.mcevalEarlyKeys;
  early.stop();
  for (const data of early.kept) type(data);
}

// The first screen stays over the terminal until the terminal has drawn
// what it was written (drawn: called once it has the opening parsed), and
// is hidden in the frame the terminal draws it: what is seen never
// changes. Made invisible, not removed: the browser's timing of its paint
// (Element Timing) reports only what is still laid out.
/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @returns {() => void}
 */
export function handOverScreen(terminal) {
  const screen = element();
  if (screen === null) return () => {};
  return () => {
    const rendered = terminal.onRender(() => {
      rendered.dispose();
      screen.style.visibility = 'hidden';
    });
  };
}
