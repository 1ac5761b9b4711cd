// The program's WebAssembly, compiled from the page's data element as soon
// as this module runs: compiled settles with the module, and module holds
// it once it is there, so that the run can make its instance at once, in
// the task that opens the terminal (run.js).
//
// Compiled here and now where the browser allows it, so that the module is
// there when the terminal opens and the program's first screen goes out in
// that same task, as a terminal's own first write would: waiting for a
// compile in the background costs at least one turn of the browser, often
// a frame. A browser may refuse to compile a module of this size on its
// main thread; it is compiled in the background then. A module that cannot
// be compiled at all fails there too, and the failure shows when a run
// starts.
import { bytesOfElement } from './bytes.js';

// An instance of the module made at once, or null where the browser makes
// instances only asynchronously.
export function instanceNow(module, imports) {
  try {
    return new WebAssembly.Instance(module, imports);
  } catch {
    return null;
  }
}

function compileNow(bytes) {
  try {
    return new WebAssembly.Module(bytes);
  } catch {
    return null;
  }
}

function compile() {
  const wasm = { module: null, compiled: null };
  if (typeof WebAssembly !== 'object' || WebAssembly === null) {
    wasm.compiled = Promise.reject(new Error('WebAssembly is not available'));
  } else {
    const bytes = bytesOfElement('mceval-wasm');
    wasm.module = compileNow(bytes);
    wasm.compiled = wasm.module !== null ? Promise.resolve(wasm.module) : WebAssembly.compile(bytes);
  }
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
