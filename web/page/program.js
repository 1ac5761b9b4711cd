// Every instance of the program the page makes, of the module compiled once
// (wasm.js): a fresh one for each run (run.js), and one that serves the
// records, whose main is not run: the record file's lines (record_lines.js)
// and the view of the records (records_view.js), one drawing after another.
import createMceval from 'mceval:program';
import { programOptions } from './wasm.js';

/** @typedef {import('mceval:program').Instance} Instance */

// Whether the browser can run the program, and the page was built with
// its glue.
/** @returns {boolean} */
export const canRun = () =>
  typeof WebAssembly === 'object' &&
  WebAssembly !== null &&
  typeof WebAssembly.instantiate === 'function' &&
  typeof createMceval === 'function';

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
 * @returns {{ instance: Instance, made: Promise<Instance> }}
 */
function runInstance(host, wanted, failed, aborted) {
  /** @type {Instance} */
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
  if (!instance.calledRun) return made.then(() => wanted() && runMain(instance));
  runMain(instance);
  return made;
}

// The instance that serves the records: made once, the first time it is
// asked for. Its view is set for each drawing of the view (Module.view).
/** @type {Instance | null} */
let serving = null; // the instance, once made
/** @type {Promise<Instance> | null} */
let making = null; // its promise

function makeServing() {
  making = new Promise((resolve, reject) => {
    /** @type {Instance} */
    const instance = { ...programOptions(() => true, reject), host: {}, view: null, onAbort: reject };
    createMceval(instance).then(() => resolve(instance), reject);
    // Made at once: usable before its promise settles, so that a record is
    // kept in the task the program hands it over in.
    if (typeof instance.ccall === 'function' && instance.calledRun) serving = instance;
  });
  making.then(
    (instance) => {
      serving ??= instance;
    },
    (error) => console.error('mceval:', error),
  );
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
  if (making === null) makeServing();
  return serving === null ? making : Promise.resolve(serving);
}
