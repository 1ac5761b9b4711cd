// The program's calls of the page, each described where the program makes
// it (console/browser_host.h): Module.host for one run, and Module.view for
// one drawing of the view of the records. The page's calls of the program
// are program.js.
//
// Module.host: calls of a run that has ended are ignored and its waits
// never answered, so that the program stops where it is and is dropped.

/**
 * The page's side of one run (runner.js): the host's calls go to it while
 * the run is live.
 * @typedef {object} RunCalls
 * @property {() => boolean} live
 * @property {(bytes: Uint8Array) => void} write
 * @property {() => Promise<string>} keys
 * @property {(milliseconds: number) => Promise<void>} pause
 * @property {() => void} end
 * @property {(reason: string) => void} fail
 * @property {(code: string, advice: string) => void} record
 */

/**
 * Module.host, as the program calls it.
 * @typedef {object} Host
 * @property {(bytes: Uint8Array) => void} write
 * @property {() => Promise<string>} keys
 * @property {(milliseconds: number) => Promise<void>} pause
 * @property {(status?: number) => Promise<never>} end
 * @property {(reason: string) => void} fail
 * @property {(code: string, advice: string) => void} record
 */

/**
 * @param {RunCalls} run
 * @returns {Host}
 */
export function createHost(run) {
  return {
    write(bytes) {
      if (run.live()) run.write(bytes);
    },
    keys: () => run.keys(),
    pause: (milliseconds) => run.pause(milliseconds),
    end() {
      if (run.live()) run.end();
      // The run is over for good: its wait is never answered.
      return new Promise(() => {});
    },
    fail(reason) {
      if (run.live()) run.fail(reason);
    },
    record(code, advice) {
      if (run.live()) run.record(code, advice);
    },
  };
}

/**
 * One row of the table (one note, or all): its evaluations, how many of
 * them felt each symptom, in question order, and the advice given.
 * @typedef {object} Counts
 * @property {string} note
 * @property {number} evaluations
 * @property {number[]} felt
 * @property {{ advice: string, count: number }[]} advice
 */
/**
 * What the program found in the files, besides the records, which it
 * hands over packed when asked (program.js, viewCalls).
 * @typedef {object} Found
 * @property {{ file: number, words: string }[]} said
 * @property {{ file: number, line: number, reason: string }[]} badLines
 * @property {Counts[]} notes
 * @property {Counts | null} all
 */
/**
 * Module.view, as the program calls it while it reads and counts the files.
 * @typedef {object} View
 * @property {(Uint8Array | null)[]} files the part of each file being handed over
 * @property {(file: number, words: string) => void} fileSaid
 * @property {(file: number, line: number, reason: string) => void} badLine
 * @property {(all: boolean, note: string, evaluations: number, felt: number[]) => void} note
 * @property {(advice: string, count: number) => void} advice
 */

// Module.view for one drawing of the view of fileCount files: what the
// program finds in them, gathered as plain data (found).
/**
 * @param {number} fileCount
 * @returns {{ view: View, found: Found }}
 */
export function createView(fileCount) {
  /** @type {Found} */
  const found = { said: [], badLines: [], notes: [], all: null };
  /** @type {Counts | null} */
  let last = null;
  /** @type {View} */
  const view = {
    files: Array(fileCount).fill(null),
    fileSaid: (file, words) => found.said.push({ file, words }),
    badLine: (file, line, reason) => found.badLines.push({ file, line, reason }),
    note(all, note, evaluations, felt) {
      last = { note, evaluations, felt, advice: [] };
      if (all) found.all = last;
      else found.notes.push(last);
    },
    advice(advice, count) {
      // The program says a note's advice after the note.
      if (last === null) throw new Error('advice before its note');
      last.advice.push({ advice, count });
    },
  };
  return { view, found };
}
