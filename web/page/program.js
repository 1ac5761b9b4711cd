// The page's calls of the program (console/browser_host.h), and every
// instance of the program they are made on, of the module compiled once
// (wasm.js): a fresh one for each run, its main run (the runner, run.js),
// and one that serves the records, whose main is not run: the record
// file's lines (records.js) and the view of the records (records_view.js),
// one drawing after another. The program's calls of the page are host.js.
import createMceval from 'mceval:program';
import { programOptions } from './wasm.js';

/** @typedef {import('mceval:program').Options} Options */
/** @typedef {import('mceval:program').Instance} Instance */
/** @typedef {import('./csv.js').LocalFields} LocalFields */

// Whether the browser can run the program, and the page was built with
// its glue.
/** @returns {boolean} */
export const canRun = () =>
  typeof WebAssembly === 'object' &&
  WebAssembly !== null &&
  typeof WebAssembly.instantiate === 'function' &&
  typeof createMceval === 'function';

// Whether the glue has made the instance of options: it adds its calls to
// the object in one step, and says it is made (calledRun) after that.
/**
 * @param {Options} options
 * @returns {options is Instance}
 */
const isMade = (options) => options.calledRun === true;

// An instance for one run, with the calls it makes of the page (host, the
// calls of Module.host) and its abort: made as long as wanted() holds,
// failed() where it cannot be. Gives the instance and the promise of it
// made; made at once where the browser makes instances at once
// (instance.calledRun), so that the run starts in the task that asks.
/**
 * @param {import('./host.js').Host} host
 * @param {() => boolean} wanted
 * @param {(error: unknown) => void} failed
 * @param {(what: unknown) => void} aborted
 * @returns {{ instance: Options, made: Promise<Instance> }}
 */
function runInstance(host, wanted, failed, aborted) {
  /** @type {Options} */
  const instance = { ...programOptions(wanted, failed), host, onAbort: aborted };
  return { instance, made: createMceval(instance) };
}

// The program's main, up to its first wait, where it hands the browser
// back. Called here, not by the module as it is made (noInitialRun): the
// module follows that call with an exit of its own, thrown and caught at
// once, and a throw costs the start as much as the program's own work.
// An exit the program makes itself is its end, not a failure.
/** @param {Instance} program */
function runMain(program) {
  try {
    program._main(0, 0);
  } catch (error) {
    if (/** @type {{ name?: string } | null} */ (error)?.name !== 'ExitStatus') throw error;
  }
}

// A run: its instance made (runInstance) and its main run, in the task that
// asks where the instance is made at once, else once it is and as long as
// it is wanted. Throws, or gives a promise rejected, where it fails.
/**
 * @param {import('./host.js').Host} host
 * @param {() => boolean} wanted
 * @param {(error: unknown) => void} failed
 * @param {(what: unknown) => void} aborted
 * @returns {Promise<unknown>}
 */
export function startRun(host, wanted, failed, aborted) {
  const { instance, made } = runInstance(host, wanted, failed, aborted);
  if (!isMade(instance)) return made.then((program) => wanted() && runMain(program));
  runMain(instance);
  return made;
}

// The instance that serves the records: made once, the first time it is
// asked for. Its view is set for each drawing of the view (Module.view).
/** @type {Instance | null} */
let serving = null; // the instance, once made
/** @type {Promise<Instance> | null} */
let making = null; // its promise

/** @returns {Promise<Instance>} */
function makeServing() {
  making = new Promise((resolve, reject) => {
    /** @type {Options} */
    const instance = { ...programOptions(() => true, reject), host: {}, view: null, onAbort: reject };
    createMceval(instance).then(resolve, reject);
    // Made at once: usable before its promise settles, so that a record is
    // kept in the task the program hands it over in.
    if (typeof instance.ccall === 'function' && isMade(instance)) serving = instance;
  });
  making.then(
    (instance) => {
      serving ??= instance;
    },
    (error) => console.error('mceval:', error),
  );
  return making;
}

// The serving instance where it is there already, else null (and it is
// being made).
/** @returns {Instance | null} */
export function servingNow() {
  if (making === null) makeServing();
  return serving;
}

// The serving instance, once made; rejected where it cannot be.
/** @returns {Promise<Instance>} */
export function servingInstance() {
  const promise = making ?? makeServing();
  return serving === null ? promise : Promise.resolve(serving);
}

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

// The record file's lines, made by the program's own C++: the same code
// writes them for the terminal version's --record. The calls: stamp(time)
// as a string, head() and line(time, note, code, advice) as the file's
// bytes, with a time as localFields gives it (csv.js). The bytes are taken
// as they are: a decoder would drop the file's byte order mark.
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

// Calls use with the lines' calls, on the serving instance: at once where
// it is there, else once it is; an instance that cannot be made is said in
// the console (makeServing).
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

/**
 * The view of the records' calls, in the order a drawing makes them: a
 * drawing started afresh with room for about count records; the next
 * part of a file (its bytes, whether it is one of the records the page
 * keeps) read; a file done; the summary; the records put in
 * order (their number); the records handed over packed, count from the
 * from-th, as one string of UTF-8 bytes (console/browser_host.h).
 * @typedef {object} ViewCalls
 * @property {(count: number) => void} expect
 * @property {(file: number, bytes: Uint8Array, kept: boolean) => void} read
 * @property {(file: number) => void} fileDone
 * @property {() => void} summarise
 * @property {() => number} order
 * @property {(from: number, count: number) => Uint8Array<ArrayBuffer>} records
 */

// The view's calls for one drawing, on program, an instance that serves
// the records (the page's, servingInstance, or the view's worker's,
// workerServing), whose Module.view is that drawing's (host.js): what the
// program finds goes there. One drawing at a time.
/**
 * @param {Instance} program
 * @param {import('./host.js').View} view
 * @returns {ViewCalls}
 */
export function viewCalls(program, view) {
  program.view = view;
  return {
    expect: (count) => program._mceval_view_expect(count),
    read(file, bytes, kept) {
      view.files[file] = bytes;
      program._mceval_view_read(file, kept ? 1 : 0);
    },
    fileDone: (file) => program._mceval_view_file_done(file),
    summarise: () => program._mceval_view_summarise(),
    order: () => program._mceval_view_order(),
    records: (from, count) => bytesAt(program, program._mceval_view_records(from, count)),
  };
}

// The instance that serves the view in its worker (records_worker.js), of
// the module the page compiled and handed it: made once, the first time
// it is asked for.
/** @type {Promise<Instance> | null} */
let workerInstance = null;
/**
 * @param {WebAssembly.Module} module
 * @returns {Promise<Instance>}
 */
export function workerServing(module) {
  workerInstance ??= new Promise((resolve, reject) => {
    /** @type {Options} */
    const instance = {
      noInitialRun: true,
      host: {},
      view: null,
      onAbort: reject,
      print: () => {},
      printErr: (/** @type {string} */ text) => console.error(text),
      /**
       * @param {WebAssembly.Imports} imports
       * @param {(made: WebAssembly.Instance) => void} receive
       */
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then(receive, reject);
        return {};
      },
    };
    createMceval(instance).then(resolve, reject);
  });
  return workerInstance;
}
