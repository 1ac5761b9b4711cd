// The record file's lines, made by the program's own C++ (the calls the page
// makes of the program, console/browser_host.h): the same code writes them
// for the terminal version's --record. The instance that serves the records
// (program.js) makes them.
import { servingInstance, servingNow } from './program.js';

/** @typedef {import('mceval:program').Instance} Instance */
/** @typedef {import('./csv.js').LocalFields} LocalFields */

/**
 * The record file's lines, as the program makes them.
 * @typedef {object} Lines
 * @property {(time: LocalFields) => string} stamp
 * @property {() => Uint8Array<ArrayBuffer>} head
 * @property {(time: LocalFields, note: string, code: string, advice: string) => Uint8Array<ArrayBuffer>} line
 */

/** @type {string[]} */
const kNumbers = Array(7).fill('number');
const encoder = new TextEncoder();

// The NUL-ended bytes the program handed back at pointer, copied.
/**
 * @param {Instance} program
 * @param {number} pointer
 * @returns {Uint8Array<ArrayBuffer>}
 */
function bytesAt(program, pointer) {
  const end = program.HEAPU8.indexOf(0, pointer);
  return program.HEAPU8.slice(pointer, end);
}

// The calls: stamp(time) as a string, head() and line(time, note, code,
// advice) as the file's bytes, with a time as localFields gives it
// (csv.js). The bytes are taken as they are: a decoder would drop the
// file's byte order mark.
/**
 * @param {Instance} program
 * @returns {Lines}
 */
function lines(program) {
  /** @param {LocalFields} t */
  const at = (t) => [t.year, t.month, t.day, t.hour, t.minute, t.second, t.offsetMinutes];
  /** @type {(name: string, types: string[], args: unknown[]) => Uint8Array<ArrayBuffer>} */
  const call = (name, types, args) => bytesAt(program, program.ccall(name, 'number', types, args));
  return {
    stamp: (time) => new TextDecoder().decode(call('mceval_record_stamp', kNumbers, at(time))),
    head: () => call('mceval_records_head', [], []),
    line(time, note, code, advice) {
      const typed = encoder.encode(note);
      const types = [...kNumbers, 'array', 'number', 'string', 'string'];
      return call('mceval_record_line', types, [...at(time), typed, typed.length, code, advice]);
    },
  };
}

// Calls use with the calls: at once where they are there, else once they
// are; a program that cannot be made is said in the console (program.js).
/** @type {Lines | null} */
let made = null; // the calls, once the instance is there
/** @param {(lines: Lines) => void} use */
export function withLines(use) {
  const now = servingNow();
  if (now !== null) {
    made ??= lines(now);
    use(made);
    return;
  }
  servingInstance().then(
    (instance) => {
      made ??= lines(instance);
      use(made);
    },
    () => {},
  );
}
