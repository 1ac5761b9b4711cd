// The terminal (xterm.js) the program draws on, and what the keyboard does
// in it besides typing.
import { Terminal } from '@xterm/xterm';
import { fontFamily } from './font.js';
import { fittingFontSize } from './layout.js';
import { kTheme } from './theme.js';
import { pastedKeys } from './keys.js';
import { kColumns, kRows } from 'mceval:shared';

const kModifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);
// How long Escape waits for a Tab that would make it the way out.
const kEscapeHoldMs = 500;

// The Escape not yet sent: its timer and its run.
/** @type {{ timer: ReturnType<typeof setTimeout>, run: unknown } | null} */
let held = null;
export const escapeHeld = () => held !== null;

// The page's terminal, once open.
/** @type {Terminal | null} */
let opened = null;
/** @returns {Terminal | null} */
export const pageTerminal = () => opened;

// The terminal's own elements, there once it is open (terminal.open).
/**
 * @param {Terminal} terminal
 * @returns {{ element: HTMLElement, textarea: HTMLTextAreaElement }}
 */
function openParts(terminal) {
  const { element, textarea } = terminal;
  if (element === undefined || textarea === undefined) throw new Error('The terminal is not open');
  return { element, textarea };
}

/**
 * @param {HTMLElement} element
 * @returns {Terminal}
 */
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
    theme: kTheme,
  });
  terminal.open(element);
  openParts(terminal).textarea.setAttribute('aria-describedby', 'keyboard-hint');
  opened = terminal;
  return terminal;
}

// Ctrl-C copies a selection, as users expect; without one it is the break
// key, which the terminal sends as byte 3. Tab is the program's while it
// runs (running()); Escape and then Tab (or Shift-Tab) leaves the terminal
// for the controls, the way editors with a terminal in them do it, and the
// program gets neither key: Escape is held until it is clear that no Tab
// follows (kEscapeHoldMs, or the next key, ahead of which it goes), and then
// reaches the program. Once a run has ended, Tab moves on as anywhere.
//
// A key held down repeats only where it was pressed: the repeats of a key
// pressed on one of the page's controls, which gave the terminal the focus
// (Enter on もう一度始める, on a touch key), never reach the program.
//
// Returns what the touch keys type through, so that a held Escape goes
// first. currentRun tells the run under way, which a held Escape is for.
/**
 * @param {Terminal} terminal
 * @param {(data: string) => void} type
 * @param {() => boolean} running
 * @param {() => unknown} currentRun
 * @returns {(data: string) => void}
 */
export function attachKeyboard(terminal, type, running, currentRun) {
  const sendHeld = () => {
    if (held === null) return;
    const { timer, run } = held;
    clearTimeout(timer);
    held = null;
    if (run === currentRun()) type('\x1b');
  };
  const dropHeld = () => {
    clearTimeout(held?.timer);
    held = null;
  };
  /** @param {string} data */
  const send = (data) => {
    sendHeld();
    type(data);
  };
  terminal.onData(send);
  const pressedHere = new Set();
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keyup') pressedHere.delete(event.code);
    if (event.key === 'Tab' && (held !== null || !running())) {
      if (event.type === 'keydown') dropHeld();
      return false;
    }
    if (event.type !== 'keydown') return true;
    if (event.repeat && !pressedHere.has(event.code)) {
      event.preventDefault();
      return false;
    }
    pressedHere.add(event.code);
    if (kModifierKeys.has(event.key)) return true;
    if (event.key === 'Escape' && !event.ctrlKey && !event.altKey && !event.metaKey && running()) {
      sendHeld();
      held = { timer: setTimeout(sendHeld, kEscapeHoldMs), run: currentRun() };
      event.preventDefault();
      return false;
    }
    sendHeld();
    const copy = event.ctrlKey && !event.altKey && (event.key === 'c' || event.key === 'C') && terminal.hasSelection();
    return !copy;
  });
  openParts(terminal).textarea.addEventListener('blur', () => pressedHere.clear());
  // The page's own controls take one press of a held key.
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.repeat && event.target instanceof HTMLButtonElement) event.preventDefault();
    },
    true,
  );
  return send;
}

// A paste is cut to what the typed-ahead keys still have room for before
// the terminal handles it: the terminal would otherwise turn every line end
// of the whole paste into the Enter key, and hand all of it on, before the
// limit applies, holding the page for as long. The browser is stopped from
// putting the text into the terminal's input field, which would keep a copy
// of it there. room tells how many keys the run under way still takes.
/**
 * @param {Terminal} terminal
 * @param {() => number} room
 */
export function attachPaste(terminal, room) {
  openParts(terminal).element.addEventListener(
    'paste',
    (event) => {
      event.preventDefault();
      event.stopPropagation();
      const text = event.clipboardData?.getData('text/plain') ?? '';
      const keys = pastedKeys(text, room());
      if (keys.length > 0) terminal.paste(keys);
    },
    true,
  );
}
