// The program's WebAssembly, compiled from the page's data element as soon
// as this module runs, while the rest of the page is set up: compiled
// settles with the module, and module holds it once it is there, so that
// the run can make its instance at once, in the task that opens the
// terminal (run.js).
import { bytesOfElement } from './bytes.js';

function compile() {
  const wasm = { module: null, compiled: null };
  const available = typeof WebAssembly === 'object' && WebAssembly !== null;
  wasm.compiled = available
    ? WebAssembly.compile(bytesOfElement('mceval-wasm'))
    : Promise.reject(new Error('WebAssembly is not available'));
  // A failure shows when a run starts.
  wasm.compiled.then(
    (module) => {
      wasm.module = module;
    },
    () => {},
  );
  return wasm;
}

export const wasm = compile();
