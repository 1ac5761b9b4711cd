// The terminal's colours, in full: the page's terminal is opened with them,
// and the first screen the page holds as text (web/first_screen.mjs) is
// coloured with them, so that the two look the same. The sixteen colours
// are xterm.js's own.
export const kTheme = Object.freeze({
  background: '#000000',
  foreground: '#c0c0c0',
  cursor: '#ffffff',
  cursorAccent: '#000000',
  black: '#2e3436',
  red: '#cc0000',
  green: '#4e9a06',
  yellow: '#c4a000',
  blue: '#3465a4',
  magenta: '#75507b',
  cyan: '#06989a',
  white: '#d3d7cf',
  brightBlack: '#555753',
  brightRed: '#ef2929',
  brightGreen: '#8ae234',
  brightYellow: '#fce94f',
  brightBlue: '#729fcf',
  brightMagenta: '#ad7fa8',
  brightCyan: '#34e2e2',
  brightWhite: '#eeeeec',
});

// The sixteen colours in the order of their numbers.
export const kPalette = Object.freeze(
  /** @type {(keyof typeof kTheme)[]} */ ([
    'black',
    'red',
    'green',
    'yellow',
    'blue',
    'magenta',
    'cyan',
    'white',
    'brightBlack',
    'brightRed',
    'brightGreen',
    'brightYellow',
    'brightBlue',
    'brightMagenta',
    'brightCyan',
    'brightWhite',
  ]).map((name) => kTheme[name]),
);
