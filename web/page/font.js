// The terminal's font. The embedded one first, so that every device draws
// the same cells; the monospace Japanese fonts of Windows, macOS and iOS,
// Android and Linux after it, for a character the embedded subset lacks.
import { bytesOfElement } from './bytes.js';

// A canvas's 2D context, which the page measures the font's cells in:
// every browser that runs the page gives one.
/**
 * @template {CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D} T
 * @param {T | null} context
 * @returns {T}
 */
export function measuringIn(context) {
  if (context === null) throw new Error('The browser gives no 2D canvas to measure the font in');
  return context;
}

const kEmbeddedFont = 'BIZ UDGothic';
export const fontFamily = [
  `"${kEmbeddedFont}"`,
  '"MS Gothic"',
  '"ＭＳ ゴシック"',
  'Osaka-Mono',
  '"Hiragino Kaku Gothic ProN"',
  '"Hiragino Sans"',
  '"Noto Sans Mono CJK JP"',
  '"Noto Sans CJK JP"',
  '"Source Han Code JP"',
  '"Droid Sans Mono"',
  '"Droid Sans Fallback"',
  '"IPAGothic"',
  '"VL Gothic"',
  '"TakaoGothic"',
  'monospace',
].join(', ');

// The embedded font, made from its bytes as this module first runs, before
// the page is first drawn: a face made from bytes is ready at once where the
// browser can (Chromium), and a little later elsewhere. The page's later
// script finds it made.
function addEmbeddedFont() {
  for (const face of document.fonts)
    if (face.family === kEmbeddedFont || face.family === `"${kEmbeddedFont}"`) return face;
  const bytes = bytesOfElement('mceval-font');
  if (bytes === null) return null;
  const face = new FontFace(kEmbeddedFont, bytes, { display: 'block' });
  document.fonts.add(face);
  return face;
}
const embeddedFont = addEmbeddedFont();

// The font measured at a font size, as xterm.js measures its cells: on one
// canvas for the fit and the first screen alike, since a canvas costs a
// font of each size it first measures at, before the page's first frame.
const measuring = measuringIn(
  typeof OffscreenCanvas === 'function'
    ? new OffscreenCanvas(1, 1).getContext('2d')
    : document.createElement('canvas').getContext('2d'),
);
/**
 * @param {number} fontSize
 * @param {string} text
 * @returns {TextMetrics}
 */
export function measureText(fontSize, text) {
  measuring.font = `${fontSize}px ${fontFamily}`;
  return measuring.measureText(text);
}

// The embedded font: 'loading', then 'loaded' or 'failed'.
let state = 'loading';
export const fontState = () => state;

// Calls whenLater once the embedded font has come, if it comes after the
// terminal opened; one that fails leaves the system's fonts, already in use.
/** @param {() => void} whenLater */
export function followFont(whenLater) {
  if (embeddedFont === null || embeddedFont.status === 'error') {
    state = 'failed';
  } else if (embeddedFont.status === 'loaded') {
    state = 'loaded';
  } else {
    embeddedFont.loaded.then(
      () => {
        state = 'loaded';
        whenLater();
      },
      () => {
        state = 'failed';
      },
    );
  }
}
