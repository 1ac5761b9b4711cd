// The program's first screen as the page's text: what it writes up to its
// first wait, put through a terminal (xterm.js's headless build, the same
// parser as the page's terminal) and written out as 25 rows of 80 cells in
// the terminal's colours, with its cursor. The browser draws it as soon as
// it has the document, before any of the page's script has run; the
// page's terminal takes the same cells over once it has drawn them.
import headless from '@xterm/headless';
import { kPalette, kTheme } from './page/theme.js';

const { Terminal } = headless;

const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function colourOf(cell, which) {
  const palette = which === 'fg' ? cell.isFgPalette() : cell.isBgPalette();
  const rgb = which === 'fg' ? cell.isFgRGB() : cell.isBgRGB();
  const value = which === 'fg' ? cell.getFgColor() : cell.getBgColor();
  if (palette && value < kPalette.length) return kPalette[value];
  if (rgb) return `#${value.toString(16).padStart(6, '0')}`;
  if (palette || rgb) throw new Error(`the first screen uses colour ${value}, which the page does not draw`);
  return null;
}

// What a cell looks like, as the inline style of its run; the cursor's cell
// is drawn as the terminal draws a focused block cursor.
function styleOf(cell, isCursor) {
  if (cell.isItalic() || cell.isUnderline() || cell.isBlink() || cell.isInvisible() || cell.isDim()) {
    throw new Error('the first screen uses an attribute the page does not draw');
  }
  let fg = colourOf(cell, 'fg');
  let bg = colourOf(cell, 'bg');
  if (cell.isInverse()) [fg, bg] = [bg ?? kTheme.background, fg ?? kTheme.foreground];
  if (isCursor) [fg, bg] = [kTheme.cursorAccent, kTheme.cursor];
  const parts = [];
  if (fg !== null) parts.push(`color:${fg}`);
  if (bg !== null) parts.push(`background-color:${bg}`);
  if (cell.isBold()) parts.push('font-weight:bold');
  return parts.join(';');
}

// One row: runs of cells that look alike and are as wide, each a span, as
// the terminal's own rows are made. A wide character's second cell is part
// of the first; a run of wide characters is spaced to their two cells each
// (class "wide", first_screen.js).
function rowHtml(line, cursorX, kColumns) {
  const runs = [];
  for (let x = 0; x < kColumns; ++x) {
    const cell = line.getCell(x);
    if (cell.getWidth() === 0) continue;
    const style = styleOf(cell, x === cursorX);
    const wide = cell.getWidth() === 2;
    const text = cell.getChars() || ' ';
    const last = runs.at(-1);
    const alike = last !== undefined && last.style === style && last.wide === wide;
    if (alike && x !== cursorX && last.x !== cursorX) last.text += text;
    else runs.push({ style, wide, text, x });
  }
  return runs
    .map(({ style, wide, text }) => {
      // A run with a background of its own fills its cells' whole height,
      // as the terminal's do; the rest is inline text, which the browser
      // times as its row's (elementtiming).
      const classes = [wide && 'wide', style.includes('background') && 'block'].filter(Boolean).join(' ');
      const attributes = (classes ? ` class="${classes}"` : '') + (style ? ` style="${style}"` : '');
      return `<span${attributes}>${escaped(text)}</span>`;
    })
    .join('');
}

// The first screen as HTML, from the bytes the program writes: its rows
// on the terminal's background, in its foreground where a cell has no
// colour of its own. The screen's size (kColumns, kRows) is the
// program's, as the page's build takes it from the program.
export async function firstScreenHtml(bytes, { kColumns, kRows }) {
  const terminal = new Terminal({ cols: kColumns, rows: kRows, scrollback: 0, allowProposedApi: true });
  await new Promise((done) => terminal.write(bytes, done));
  const buffer = terminal.buffer.active;
  const hidden = terminal._core?.coreService?.isCursorHidden;
  if (typeof hidden !== 'boolean') throw new Error('the headless terminal no longer tells whether its cursor shows');
  const rows = [];
  for (let y = 0; y < kRows; ++y) {
    const cursorX = !hidden && y === buffer.cursorY ? Math.min(buffer.cursorX, kColumns - 1) : -1;
    rows.push(
      `<div elementtiming="first-screen">${rowHtml(buffer.getLine(buffer.viewportY + y), cursorX, kColumns)}</div>`,
    );
  }
  terminal.dispose();
  const colours = `color:${kTheme.foreground};background-color:${kTheme.background}`;
  return `<div id="first-screen" aria-hidden="true" style="${colours}">${rows.join('')}</div>`;
}
