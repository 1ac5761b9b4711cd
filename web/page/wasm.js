// The program's WebAssembly, inflated (the page holds it gzip-compressed)
// and compiled from the page's data element the first time it is needed
// (compiledProgram): when the first run starts, after the page's first
// frame, or earlier where the records need it. Both in the background, off
// the page's thread: the first screen is on the terminal already. compiled
// settles with the module, and module holds it once it is there, so that a
// later run makes its instance in the task that starts it. A module that
// cannot be inflated or compiled, or a browser that can do neither, fails
// there, and the failure shows when a run starts.
import { heldBytes, inflated } from './bytes.js';

// An instance of the module made at once, or null where the browser makes
// instances only asynchronously.
/**
 * @param {WebAssembly.Module} module
 * @param {WebAssembly.Imports} imports
 * @returns {WebAssembly.Instance | null}
 */
function instanceNow(module, imports) {
  try {
    return new WebAssembly.Instance(module, imports);
  } catch {
    return null;
  }
}

// The options of an instance of the program (its glue's Module) that runs
// nothing by itself (noInitialRun): its instantiateWasm for the module, an
// instance made at once where the module is there and the browser makes
// instances at once (Chromium does), so that the program can run in the
// task that asks for it; otherwise once both are made. An instance that
// comes when it is no longer wanted is dropped; one that cannot be made is
// failed. The program prints nothing but its errors.
/**
 * @param {() => boolean} wanted
 * @param {(error: unknown) => void} failed
 */
export function programOptions(wanted, failed) {
  /**
   * @param {WebAssembly.Imports} imports
   * @param {(instance: WebAssembly.Instance) => void} receive
   * @returns {WebAssembly.Exports}
   */
  const instantiateWasm = (imports, receive) => {
    const wasm = compiledProgram();
    const instance = wasm.module === null ? null : instanceNow(wasm.module, imports);
    if (instance !== null) {
      receive(instance);
      return instance.exports;
    }
    wasm.compiled
      .then((module) => instanceNow(module, imports) ?? WebAssembly.instantiate(module, imports))
      .then(
        (made) => {
          if (wanted()) receive(made);
        },
        (error) => {
          if (wanted()) failed(error);
        },
      );
    return {};
  };
  return {
    noInitialRun: true,
    instantiateWasm,
    print: () => {},
    printErr: (/** @type {string} */ text) => console.error(text),
  };
}

/**
 * The program's module as it is compiled, and once it is.
 * @typedef {object} Compiled
 * @property {WebAssembly.Module | null} module
 * @property {Promise<WebAssembly.Module>} compiled
 */
/** @returns {Compiled} */
function compile() {
  // All in the chain, so that a browser without the inflater or without
  // WebAssembly fails there too.
  const compiled = Promise.resolve()
    .then(() => inflated(heldBytes('mceval-wasm')))
    .then((buffer) => WebAssembly.compile(buffer));
  /** @type {Compiled} */
  const wasm = { module: null, compiled };
  // A failure shows when a run starts.
  wasm.compiled.then(
    (module) => {
      wasm.module = module;
    },
    () => {},
  );
  return wasm;
}

// Asked for while the document is still being parsed (the WebAssembly
// stands after the page's script): compiled once it is parsed.
/** @type {() => Promise<unknown>} */
const parsed = () => new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));

/** @type {Compiled | null} */
let wasm = null;
/** @returns {Compiled} */
export function compiledProgram() {
  if (wasm === null && document.readyState === 'loading') {
    return { module: null, compiled: parsed().then(() => compiledProgram().compiled) };
  }
  wasm ??= compile();
  return wasm;
}
