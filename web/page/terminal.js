// The terminal (xterm.js) the program draws on, and what the keyboard does
// in it besides typing.
import { Terminal } from '@xterm/xterm';
import { fontFamily } from './font.js';
import { fittingFontSize } from './layout.js';
import { kColumns, kRows } from './shared.js';

const kModifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

export function openTerminal(element) {
  // The terminal's own words, for a screen reader, in the page's language.
  Terminal.strings.promptLabel = '評価プログラムへのキー入力';
  Terminal.strings.tooMuchOutput = '出力が多いため、読み上げを省きます';
  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    fontFamily,
    // Opened at the size that fits, so that it measures and draws once.
    fontSize: fittingFontSize(),
    scrollback: 0,
    cursorBlink: false,
    // Bytes are the program's: no line end is turned into another.
    convertEol: false,
    // Option (Alt) types characters on a Mac, as everywhere else.
    macOptionIsMeta: false,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  terminal.open(element);
  terminal.textarea.setAttribute('aria-describedby', 'keyboard-hint');
  return terminal;
}

// Ctrl-C copies a selection, as users expect; without one it is the break
// key, which the terminal sends as byte 3. Tab is the program's while it
// runs (running()); Escape and then Tab (or Shift-Tab) leaves the terminal
// for the controls, the way editors with a terminal in them do it. Escape
// itself still reaches the program. Once a run has ended, Tab moves on as
// anywhere.
export function attachKeyboard(terminal, type, running) {
  terminal.onData(type);
  let afterEscape = false;
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.key === 'Tab' && (afterEscape || !running())) {
      if (event.type === 'keydown') afterEscape = false;
      return false;
    }
    if (event.type !== 'keydown') return true;
    if (!kModifierKeys.has(event.key)) afterEscape = event.key === 'Escape';
    const copy = event.ctrlKey && !event.altKey && (event.key === 'c' || event.key === 'C') && terminal.hasSelection();
    return !copy;
  });
  terminal.textarea.addEventListener('blur', () => {
    afterEscape = false;
  });
}
