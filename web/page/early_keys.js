// A key pressed before the terminal is there, as the terminal sends it:
// a character as itself, the editing and cursor keys as their bytes, Ctrl
// with a letter as its control character. null for a key the terminal
// sends nothing for (a modifier alone, a function key) and for one the
// browser keeps: with Alt or Meta, and Tab, which until the terminal is
// there moves the focus as anywhere.
/** @type {Readonly<Record<string, string>>} */
const kNamedKeys = {
  Enter: '\r',
  Backspace: '\x7f',
  Escape: '\x1b',
  ArrowUp: '\x1b[A',
  ArrowDown: '\x1b[B',
  ArrowRight: '\x1b[C',
  ArrowLeft: '\x1b[D',
  Home: '\x1b[H',
  End: '\x1b[F',
  Delete: '\x1b[3~',
};

/** @type {(key: string) => boolean} */
const isLetter = (key) => /^[a-zA-Z]$/.test(key);

/**
 * @param {{ key: string, ctrlKey?: boolean, altKey?: boolean, metaKey?: boolean }} event
 * @returns {string | null}
 */
export function earlyKeyData({ key, ctrlKey = false, altKey = false, metaKey = false }) {
  if (altKey || metaKey) return null;
  if (ctrlKey) return isLetter(key) ? String.fromCharCode(key.toUpperCase().charCodeAt(0) - 64) : null;
  if (key in kNamedKeys) return kNamedKeys[key];
  // One character (one code point): what the key types.
  return [...key].length === 1 ? key : null;
}
