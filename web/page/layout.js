// The page's layout: the 80 x 25 terminal scaled into the screen with the
// controls below it or, where that leaves the terminal larger (a phone or a
// small window held sideways), beside it; and the hint to turn a phone held
// upright. The page is arranged in its first frame (arrangeInFirstFrame)
// and again as the page's script starts (arrangeFirst); the terminal, once
// open, is handed over (attachLayout) and kept fitted.
import {
  chooseRoom,
  compactQuery,
  fontSizeFor,
  isCompact,
  kFontStep,
  kFrame,
  kSmallestFontSize,
  remembered,
  terminalSize,
} from './fit.js';
import { elementById, elementIn } from './elements.js';
import { withFoldClosed } from './fold.js';
import { fontFamily, followFont, measureText } from './font.js';

// Below this width a screen held upright shows 80 columns too small to read
// comfortably: the hint suggests turning it.
const kHintBelowWidth = 600;

const root = document.documentElement;
const main = elementIn(document, 'main', HTMLElement);
const terminalElement = elementById('terminal', HTMLElement);
const controls = elementById('controls', HTMLElement);
const hint = elementById('turn-hint', HTMLElement);

// While a text field has the focus (the note, or the terminal's own input),
// an on-screen keyboard may take part of the screen: the page stays as it
// is, and the browser scrolls the field into view above the keyboard,
// instead of the terminal being fitted into the strip left over it.
function typing() {
  const focused = document.activeElement;
  return focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement;
}

// The size of the screen as laid out, whatever the page's content would
// like: the layout viewport, or less where the visible part is smaller (a
// browser's bar), but for an on-screen keyboard (typing). Never
// innerWidth, which a mobile browser widens to content that is too wide.
function viewportSize() {
  let width = root.clientWidth;
  let height = root.clientHeight;
  const visual = window.visualViewport;
  if (visual && !typing()) {
    width = Math.min(width, visual.width * visual.scale);
    height = Math.min(height, visual.height * visual.scale);
  }
  return { width, height };
}

function isTouchScreen() {
  return navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
}

let hintDismissed = false;
/** @param {import('./fit.js').Size} size */
function updateHint({ width, height }) {
  const upright = height > width && width < kHintBelowWidth && isTouchScreen();
  hint.hidden = hintDismissed || !upright;
}

/**
 * @param {boolean} beside
 * @param {import('./fit.js').Size} size
 * @param {boolean} [dense]
 */
function setArrangement(beside, size, dense = false) {
  main.classList.toggle('beside', beside);
  main.classList.toggle('compact', dense || isCompact(beside, size));
  main.classList.toggle('dense', dense);
}

/** @type {(value: string) => number} */
const px = (value) => parseFloat(value) || 0;

// The room left for the terminal in one arrangement, frame included.
/**
 * @param {boolean} beside
 * @param {import('./fit.js').Size} size
 * @param {boolean} [dense]
 * @returns {import('./fit.js').Room}
 */
function roomFor(beside, size, dense = false) {
  const { width, height } = size;
  setArrangement(beside, size, dense);
  const style = getComputedStyle(main);
  const box = controls.getBoundingClientRect();
  const innerWidth = width - px(style.paddingLeft) - px(style.paddingRight);
  const innerHeight = height - px(style.paddingTop) - px(style.paddingBottom);
  const gap = beside ? px(style.columnGap) : px(style.rowGap);
  const arrangement = { beside, dense, box };
  return beside
    ? { ...arrangement, width: innerWidth - gap - box.width, height: innerHeight, fits: box.height <= innerHeight }
    : { ...arrangement, width: innerWidth, height: innerHeight - gap - box.height, fits: box.width <= innerWidth };
}

// The columns' widths beside the terminal, as style.css sets them.
function columns() {
  const style = getComputedStyle(main);
  /** @type {(name: string) => number} */
  const column = (name) => px(style.getPropertyValue(name));
  return { gap: px(style.columnGap), beside: column('--beside-column'), compact: column('--compact-column') };
}

// The terminal's size at a font size, worked out as xterm.js lays it out,
// so that the font size that fits is found without changing the
// terminal's: each change costs xterm.js a measuring and a redrawing of
// its own.
/**
 * @param {number} fontSize
 * @returns {import('./fit.js').Size}
 */
function measureTerminal(fontSize) {
  const w = measureText(fontSize, 'W');
  const metrics = { width: w.width, ascent: w.fontBoundingBoxAscent, descent: w.fontBoundingBoxDescent };
  return terminalSize(metrics, window.devicePixelRatio || 1);
}

// What comes and goes among the controls (the fold opened, a message of
// the records, the hint to turn the phone) is left out while the rooms
// are measured: it never makes the terminal smaller, and the arrangement
// is the same with it as without it. Where it makes the controls taller
// than their room, they scroll within it (style.css).
/**
 * @template T
 * @param {() => T} measure
 * @returns {T}
 */
function withoutPassing(measure) {
  main.classList.add('measuring');
  const hintShown = !hint.hidden;
  hint.hidden = true;
  try {
    return withFoldClosed(measure);
  } finally {
    main.classList.remove('measuring');
    hint.hidden = !hintShown;
  }
}

// How often the terminal was fitted to the screen.
let fits = 0;
/** @returns {number} */
export const fitCount = () => fits;

// Chooses the arrangement that leaves the terminal larger, and gives the
// font size for it. What it was worked out from and for is kept: the
// screen's size, the room left for the terminal with the controls' box in
// it (once fitted, the box they were fitted at), the font size and the
// terminal's size at it.
/**
 * @type {{ size: import('./fit.js').Size, room: import('./fit.js').Room, fontSize: number,
 *   terminal: import('./fit.js').Size } | null}
 */
let arranged = null;
// The arrangement, once made: the page is arranged as it is first drawn
// (arrangeInFirstFrame) or as its script starts (arrangeFirst), before
// anything here asks for it.
function arrangement() {
  if (arranged === null) throw new Error('The page is not arranged yet');
  return arranged;
}
/** @returns {number} */
function arrange() {
  const size = viewportSize();
  updateHint(size);
  const sizes = remembered(measureTerminal);
  // Each arrangement tried is a layout of the page, before its first frame.
  const room = withoutPassing(() =>
    chooseRoom(size, { roomFor: (beside, dense) => roomFor(beside, size, dense), ...columns() }, sizes),
  );
  setArrangement(room.beside, size, room.dense);
  const fontSize = fontSizeFor(room, sizes);
  arranged = { size, room: { ...room, box: controls.getBoundingClientRect() }, fontSize, terminal: sizes(fontSize) };
  return fontSize;
}

// The font size the terminal was opened at still holds when neither the
// screen nor the controls have changed size since: trying both
// arrangements again would lay the page out twice more for nothing.
/** @type {(a: import('./fit.js').Size, b: import('./fit.js').Size) => boolean} */
const sameSize = (a, b) => a.width === b.width && a.height === b.height;
function stillArranged() {
  const { size, room } = arrangement();
  return sameSize(viewportSize(), size) && sameSize(controls.getBoundingClientRect(), room.box);
}

// The hint takes what room the terminal leaves the controls; where that is
// too little, it is not shown.
function placeHint() {
  if (hint.hidden) return;
  if (controls.scrollHeight > controls.clientHeight + 1 || root.scrollHeight > root.clientHeight) hint.hidden = true;
}

/** @param {import('./fit.js').Size} room */
function overflows(room) {
  const box = terminalElement.getBoundingClientRect();
  return box.width > room.width + 0.5 || box.height > room.height + 0.5;
}

// The terminal's place at the size it opens at, from the page's first
// frame on, so that the controls are drawn where they stay instead of where
// an empty terminal would leave them. The terminal takes the place over at
// its first fit, in the first frame after it opened, when it has laid
// itself out. xterm.js rounds its cells' width and height together to
// whole pixels.
function reservePlace() {
  const { width, height } = arrangement().terminal;
  terminalElement.style.width = `${Math.round(width - kFrame)}px`;
  terminalElement.style.height = `${Math.round(height - kFrame)}px`;
}
function releasePlace() {
  terminalElement.style.width = '';
  terminalElement.style.height = '';
}

/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {{ opened?: boolean }} [options]
 */
function fit(terminal, { opened = false } = {}) {
  releasePlace();
  let fontSize = opened && stillArranged() ? arrangement().fontSize : arrange();
  if (fontSize !== terminal.options.fontSize) terminal.options.fontSize = fontSize;
  // Should the terminal measure its font otherwise than worked out here,
  // it steps down until it fits.
  while (overflows(arrangement().room) && fontSize > kSmallestFontSize) {
    terminal.options.fontSize = fontSize -= kFontStep;
  }
  placeHint();
  arrangement().room.box = controls.getBoundingClientRect();
  fits += 1;
}

// The terminal measured its cells when it opened, perhaps before the
// embedded font was ready; a change of family has it measure again.
/** @param {import('@xterm/xterm').Terminal} terminal */
function measureAgain(terminal) {
  terminal.options.fontFamily = 'monospace';
  terminal.options.fontFamily = fontFamily;
}

// Arranges the page and keeps the terminal's place as the page's script
// starts, before the terminal opens (and where no frame was drawn before
// it, for the first time).
export function arrangeFirst() {
  arrange();
  reservePlace();
  placeHint();
  main.classList.remove('arranging');
}

// The first arrangement with no layout of the page's own: a guess from
// media queries alone before the page is laid out (beside the terminal on
// a short screen held sideways, below it elsewhere), and the arrangement
// made sure of in the first frame, before it is laid out and painted (an
// animation frame's callback), from the layout the browser has made of the
// page as it was parsed: the room the guess leaves the terminal, measured,
// against the most that any other arrangement could leave it. Only where
// another could leave it more is the page laid out in each (arrange), in
// the same frame. Then arranged() sizes the first screen, which the frame
// lays out and paints. Until then the controls stand unseen
// (main.arranging), so that the layout the guess was measured in is never
// seen, nor counted as a shift. Where the page's script has opened the
// terminal already (no frame was drawn before it ran), the terminal's fit
// arranges it.
/** @param {() => void} arranged */
export function arrangeInFirstFrame(arranged) {
  const sideways = window.matchMedia(`${compactQuery(true)} and (orientation: landscape)`).matches;
  main.classList.toggle('beside', sideways);
  main.classList.toggle('compact', sideways || window.matchMedia(compactQuery(false)).matches);
  main.classList.add('arranging');
  requestAnimationFrame(() => {
    if (terminalElement.querySelector('.xterm') !== null) return;
    if (!arrangeAsLaidOut()) arrange();
    reservePlace();
    placeHint();
    arranged();
    main.classList.remove('arranging');
  });
}

// A message of the records, which comes and goes.
const messageShown = () => elementById('records-message', HTMLElement).textContent !== '';

// The rooms mostRoom gives, which no layout measured.
/** @type {WeakSet<import('./fit.js').Room>} */
const mostRooms = new WeakSet();

// The room the terminal has in an arrangement, as the page stands laid out
// in it; null where it stands in another, or where what it measures would
// differ from what arrange measures: something that comes and goes shown
// (measured without it), or the controls squeezed or cut off by the
// terminal's place.
/** @type {(beside: boolean, size: import('./fit.js').Size, dense: boolean) => import('./fit.js').Room | null} */
function laidOutRoom(beside, size, dense) {
  const standing = { beside, compact: dense || isCompact(beside, size), dense };
  if (Object.entries(standing).some(([name, on]) => main.classList.contains(name) !== on)) return null;
  const passing = main.classList.contains('records-open') || !hint.hidden || messageShown();
  if (passing || controls.scrollHeight > controls.clientHeight + 1) return null;
  return roomFor(beside, size, dense);
}

// The most room an arrangement could leave the terminal, with no layout:
// beside, the whole height and the width past the controls' column (its
// width is the stylesheet's); below, the whole width and the height above
// the least the controls take there, one row of keys.
/** @type {(beside: boolean, size: import('./fit.js').Size, dense: boolean) => import('./fit.js').Room} */
function mostRoom(beside, size, dense) {
  const style = getComputedStyle(main);
  const innerWidth = size.width - px(style.paddingLeft) - px(style.paddingRight);
  const innerHeight = size.height - px(style.paddingTop) - px(style.paddingBottom);
  /** @type {import('./fit.js').Room} */
  let most;
  if (beside) {
    const name = dense ? '--dense-column' : isCompact(true, size) ? '--compact-column' : '--beside-column';
    const column = px(style.getPropertyValue(name));
    const width = innerWidth - px(style.columnGap) - column;
    most = { beside, dense, fits: true, width, height: innerHeight, box: { width: column, height: 0 } };
  } else {
    const keys = px(getComputedStyle(elementIn(controls, '#keys button', HTMLButtonElement)).minHeight);
    const height = innerHeight - px(style.rowGap) - keys;
    most = { beside, dense, fits: true, width: innerWidth, height, box: { width: 0, height: keys } };
  }
  mostRooms.add(most);
  return most;
}

// The arrangement made sure of from the page as laid out: the fit's own
// choice among the room measured and the most the others could leave,
// which holds where it is the room measured. Whether it held.
function arrangeAsLaidOut() {
  const size = viewportSize();
  const sizes = remembered(measureTerminal);
  /** @type {(beside: boolean, dense: boolean) => import('./fit.js').Room} */
  const roomOf = (beside, dense) => laidOutRoom(beside, size, dense) ?? mostRoom(beside, size, dense);
  const room = chooseRoom(size, { roomFor: roomOf, ...columns() }, sizes);
  if (mostRooms.has(room)) return false;
  updateHint(size);
  if (!hint.hidden) return false;
  const fontSize = fontSizeFor(room, sizes);
  arranged = { size, room: { ...room, box: controls.getBoundingClientRect() }, fontSize, terminal: sizes(fontSize) };
  return true;
}

// The font size to open the terminal at, so that it opens fitted: the one
// the page was arranged for.
/** @returns {number} */
export const fittingFontSize = () => arrangement().fontSize;

/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {import('./focus.js').KeepFocus} keepFocus
 */
export function attachLayout(terminal, keepFocus) {
  // A fit in the next frame, before it is drawn: the layout it reads is the
  // one that frame lays out anyway. Several calls before it are one fit,
  // the fit of a freshly opened terminal only if all were.
  /** @type {{ opened: boolean } | null} */
  let scheduled = null;
  /** @param {{ opened?: boolean }} [options] */
  const refit = ({ opened = false } = {}) => {
    if (scheduled !== null) {
      scheduled.opened &&= opened;
      return;
    }
    const options = { opened };
    scheduled = options;
    requestAnimationFrame(() => {
      scheduled = null;
      fit(terminal, options);
    });
  };
  window.addEventListener('resize', () => refit());
  // The controls change size by themselves too (a message, a record
  // count). The observer also reports the size they were fitted at, which
  // needs nothing done.
  new ResizeObserver(() => {
    if (!sameSize(controls.getBoundingClientRect(), arrangement().room.box)) refit();
  }).observe(controls);
  window.visualViewport?.addEventListener('resize', () => refit());
  screen.orientation?.addEventListener('change', () => refit());
  // Dismissed like any other control: the keys still reach the program.
  keepFocus(elementIn(hint, 'button', HTMLButtonElement), () => {
    hintDismissed = true;
    hint.hidden = true;
    fit(terminal);
  });
  // The terminal opened at the size worked out for it; whether it drew at
  // that size is seen in its first frame.
  refit({ opened: true });
  // A font that comes later has the terminal measure its cells again.
  followFont(() => {
    measureAgain(terminal);
    fit(terminal);
  });
}
