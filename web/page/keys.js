// Keys between the terminal and the program: what is kept of a keystroke
// typed ahead, and how much of what was typed ahead one take hands over.
// Neither cut splits a character (a surrogate pair); a take splits no
// escape sequence either.
import { kLongestKeySequence } from './shared.js';

// Keys handed to the program at one wait, so that what it writes for them
// between two waits stays small.
export const kKeysPerTake = 256;

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;

// Where a take from batch at from ends: at most kKeysPerTake on.
export function takeEnd(batch, from) {
  let end = Math.min(batch.length, from + kKeysPerTake);
  if (end === batch.length) return end;
  const escape = batch.lastIndexOf('\x1b', end - 1);
  if (escape > from && end - escape < kLongestKeySequence) end = escape;
  if (isHighSurrogate(batch.charCodeAt(end - 1))) end -= 1;
  return end;
}

// What fits of a keystroke (or paste) in room keys.
export function keptOf(data, room) {
  if (room <= 0) return '';
  if (data.length <= room) return data;
  return data.slice(0, isHighSurrogate(data.charCodeAt(room - 1)) ? room - 1 : room);
}
