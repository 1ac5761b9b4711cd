// The fit's arithmetic: the terminal's size at a font size, the largest font
// size at which it fits a room, and the arrangement that leaves it larger.
// Pure: the page's layout (layout.js) hands it what it measured.
import { kColumns, kRows } from 'mceval:shared';

/**
 * A width and a height, in CSS pixels.
 * @typedef {{ width: number, height: number }} Size
 */
/**
 * The room the terminal has in one arrangement (beside, dense), its frame
 * included; fits: whether the controls fit that arrangement; box: the
 * controls' own size.
 * @typedef {{ width: number, height: number, fits: boolean, box: Size, beside: boolean, dense: boolean }} Room
 */
/** The terminal's size at a font size. @typedef {(fontSize: number) => Size} Sizes */
/**
 * The page as chooseRoom lays it out and measures it.
 * @typedef {object} Page
 * @property {(beside: boolean, dense: boolean) => Room} roomFor
 * @property {number} gap
 * @property {number} beside
 * @property {number} compact
 */
export const kFrame = 2; // the terminal's border, 1 px on either side
// Only a floor for the search: on a small screen zoomed in (a phone at
// 200 %) the 80 columns need a font this small in CSS pixels, which the
// zoom makes as large on the screen as a larger one unzoomed.
export const kSmallestFontSize = 2;
// Font sizes step by half a pixel: finer steps change nothing a person sees.
export const kFontStep = 0.5;
const kMostSteps = 4;

// The terminal's size, as xterm.js lays it out, from the font's "W" at a
// font size (its advance, its font box's ascent and descent): 80 advances
// across, 25 font heights in whole device pixels down, and its frame.
/**
 * @param {{ width: number, ascent: number, descent: number }} cell
 * @param {number} pixelRatio
 * @returns {Size}
 */
export function terminalSize({ width, ascent, descent }, pixelRatio) {
  const rowHeight = Math.ceil((ascent + descent) * pixelRatio) / pixelRatio;
  return { width: kColumns * width + kFrame, height: kRows * rowHeight + kFrame };
}

/** @type {(size: Size, room: Size) => boolean} */
export const fitsRoom = (size, room) => size.width <= room.width && size.height <= room.height;

// The embedded font's cell for a pixel of font size, about: an advance of
// half of it, a font box of all of it. Only where the search below starts.
const kCellPerFontSize = { width: 0.5, height: 1 };
/** @type {(fontSize: number) => number} */
const toStep = (fontSize) => Math.max(kSmallestFontSize, Math.floor(fontSize / kFontStep) * kFontStep);

// A first guess of the font size that fits the room, from the font's
// proportions alone: mostly the size itself, so that the size the search
// measures first is the one it ends at (each size measured costs the page
// a font of that size before its first frame).
/**
 * @param {Size} room
 * @returns {number}
 */
export function guessFontSize(room) {
  const across = (room.width - kFrame) / (kColumns * kCellPerFontSize.width);
  const down = (room.height - kFrame) / (kRows * kCellPerFontSize.height);
  return toStep(Math.min(across, down));
}

// The largest font size at which the terminal (sizes: its size at a font
// size) fits the room: in proportion to its size at a first guess, then a
// step or two either way, since rounding to whole pixels makes sizes not
// quite proportional.
/**
 * @param {Size} room
 * @param {Sizes} sizes
 * @returns {number}
 */
export function fontSizeFor(room, sizes) {
  const reference = guessFontSize(room);
  const natural = sizes(reference);
  const scale = Math.min(room.width / natural.width, room.height / natural.height);
  let fontSize = toStep(reference * scale);
  while (fontSize > kSmallestFontSize && !fitsRoom(sizes(fontSize), room)) fontSize -= kFontStep;
  for (let tries = 0; tries < kMostSteps && fitsRoom(sizes(fontSize + kFontStep), room); ++tries) {
    fontSize += kFontStep;
  }
  return fontSize;
}

// Controls below the terminal or beside it, whichever leaves it larger;
// below where the controls fit nowhere else. Each room says whether the
// controls fit it (fits).
/**
 * @param {Room} below
 * @param {Room} beside
 * @param {Sizes} sizes
 * @returns {{ beside: boolean, fontSize: number }}
 */
export function chooseArrangement(below, beside, sizes) {
  const sizeBelow = fontSizeFor(below, sizes);
  // Beside leaves it larger only where the next size up below fits beside.
  const mayWin = beside.fits && (!below.fits || fitsRoom(sizes(sizeBelow + kFontStep), beside));
  const sizeBeside = mayWin ? fontSizeFor(beside, sizes) : 0;
  const useBeside = beside.fits && (sizeBeside > sizeBelow || !below.fits);
  return { beside: useBeside, fontSize: useBeside ? sizeBeside : sizeBelow };
}

// Of two rooms for one arrangement (the controls' usual column and a
// denser one), the denser only where it leaves the terminal larger: it
// needs less room but packs the controls more tightly.
/**
 * @param {Room} usual
 * @param {Room | undefined} denser
 * @param {Sizes} sizes
 * @returns {Room}
 */
export function roomWithLargerTerminal(usual, denser, sizes) {
  if (!denser?.fits) return usual;
  if (!usual.fits) return denser;
  return fontSizeFor(denser, sizes) > fontSizeFor(usual, sizes) ? denser : usual;
}

// The controls as a narrow column (style.css): beside the terminal on a
// screen as short as a phone's tab held sideways, below it on one narrower
// than a phone held upright at the system's normal text size. Denser
// still (four keys across, the run's control beside the fold) where the
// narrow column would leave the terminal less room: a small screen zoomed
// in.
const kCompactBesideHeight = 500;
const kCompactBelowWidth = 360;
/** @type {(beside: boolean, size: Size) => boolean} */
export const isCompact = (beside, { width, height }) =>
  beside ? height <= kCompactBesideHeight : width < kCompactBelowWidth;
// The same as a media query on the screen's size, which the page can ask
// before it is laid out.
/** @type {(beside: boolean) => string} */
export const compactQuery = (beside) =>
  beside ? `(height <= ${kCompactBesideHeight}px)` : `(width < ${kCompactBelowWidth}px)`;

// Whether denser controls below could leave the terminal larger: its font
// size is held back by the room's height, and the controls take more than
// a third of the screen's (a small screen zoomed in), which the three
// rows of the dense column take less of. Elsewhere it is not laid out:
// each arrangement tried is a layout before the page's first frame.
/** @type {(room: Room, size: Size, sizes: Sizes) => boolean} */
const mayPackBelow = (room, size, sizes) =>
  room.box.height > size.height / 3 && fontSizeFor(room, sizes) < fontSizeFor({ ...room, height: Infinity }, sizes);

// The arrangement for a screen of a size (the room it leaves the terminal,
// frame included): page.roomFor(beside, dense) lays the controls out one
// way and measures that room; page.gap and page.beside and page.compact
// are the widths of the gap and of the columns beside the terminal, which
// rule out beside without laying it out. Below first, denser where that
// may leave the terminal larger; beside where it may leave the terminal
// larger, denser where the narrow column is too tall.
/**
 * @param {Size} size
 * @param {Page} page
 * @param {Sizes} sizes
 * @returns {Room}
 */
export function chooseRoom(size, page, sizes) {
  const usualBelow = page.roomFor(false, false);
  const below = mayPackBelow(usualBelow, size, sizes)
    ? roomWithLargerTerminal(usualBelow, page.roomFor(false, true), sizes)
    : usualBelow;
  const compact = isCompact(true, size);
  const widest = below.width - page.gap - (compact ? page.compact : page.beside);
  let beside = besideMayWin(below, widest, sizes) ? page.roomFor(true, false) : null;
  if (beside !== null && !beside.fits && compact) beside = page.roomFor(true, true);
  return beside !== null && chooseArrangement(below, beside, sizes).beside ? beside : below;
}

// Whether the controls beside the terminal could leave it larger than
// below it, from the room below and the width beside (widest) alone: where
// the next font size up from the one below is too wide for the room
// beside, beside cannot win, and it need not be laid out to find that out.
/**
 * @param {Room} below
 * @param {number} widest
 * @param {Sizes} sizes
 * @returns {boolean}
 */
export function besideMayWin(below, widest, sizes) {
  return !below.fits || sizes(fontSizeFor(below, sizes) + kFontStep).width <= widest;
}

// Each size worked out once for one arrangement of the page, since both
// arrangements try the same font sizes.
/**
 * @param {Sizes} measure
 * @returns {Sizes}
 */
export function remembered(measure) {
  /** @type {Map<number, Size>} */
  const known = new Map();
  return (fontSize) => {
    const size = known.get(fontSize) ?? measure(fontSize);
    if (!known.has(fontSize)) known.set(fontSize, size);
    return size;
  };
}
