// Keys between the terminal and the program: what is kept of a keystroke
// typed ahead, and how much of what was typed ahead one take hands over.
// Neither cut splits a character (a surrogate pair); a take splits no
// escape sequence either.
import { kLongestKeySequence } from 'mceval:shared';

// Keys handed to the program at one wait, so that what it writes for them
// between two waits stays small.
export const kKeysPerTake = 256;

/** @type {(code: number) => boolean} */
const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;

// Where a take from batch at from ends: at most kKeysPerTake on.
/**
 * @param {string} batch
 * @param {number} from
 * @returns {number}
 */
export function takeEnd(batch, from) {
  let end = Math.min(batch.length, from + kKeysPerTake);
  if (end === batch.length) return end;
  const escape = batch.lastIndexOf('\x1b', end - 1);
  if (escape > from && end - escape < kLongestKeySequence) end = escape;
  if (isHighSurrogate(batch.charCodeAt(end - 1))) end -= 1;
  return end;
}

// What fits of a keystroke (or paste) in room keys.
/**
 * @param {string} data
 * @param {number} room
 * @returns {string}
 */
export function keptOf(data, room) {
  if (room <= 0) return '';
  if (data.length <= room) return data;
  return data.slice(0, isHighSurrogate(data.charCodeAt(room - 1)) ? room - 1 : room);
}

const kCarriageReturn = 13;
const kLineFeed = 10;
// Characters made into a string at a time: well under any engine's limit
// on a call's arguments. Handed over by apply, which engines do many
// times faster than a spread of as many arguments.
const kCharactersPerPart = 1 << 13;

// The keys of pasted text as the terminal sends them, at most room of them:
// each line end (CR LF, LF or CR) is one Enter key (CR). One pass over no
// more of the text than is kept, so that a paste of any size and shape
// costs no more than the room; a character of two units is kept whole or
// not at all.
/**
 * @param {string} text
 * @param {number} room
 * @returns {string}
 */
export function pastedKeys(text, room) {
  const keys = new Uint16Array(Math.max(0, Math.min(text.length, room)));
  let count = 0;
  let at = 0;
  for (; at < text.length && count < keys.length; ++at) {
    const code = text.charCodeAt(at);
    if (code === kLineFeed && at > 0 && text.charCodeAt(at - 1) === kCarriageReturn) continue;
    keys[count++] = code === kLineFeed ? kCarriageReturn : code;
  }
  if (count > 0 && at < text.length && isHighSurrogate(keys[count - 1])) count -= 1;
  let result = '';
  for (let part = 0; part < count; part += kCharactersPerPart) {
    // apply takes any list of arguments that is like an array, a typed
    // array among them.
    const codes = /** @type {number[]} */ (
      /** @type {unknown} */ (keys.subarray(part, Math.min(count, part + kCharactersPerPart)))
    );
    result += String.fromCharCode.apply(null, codes);
  }
  return result;
}
