// The view's worker: reads the view's files with an instance of the program
// of its own, off the page's thread, so that a large file keeps the page
// answering while it streams in. records_view.js starts it from the text
// the page holds of it (the one-file page asks for nothing) and sends it
// the compiled module with each drawing's files; it answers with the bytes
// of each part read, then with what the program found and the records
// packed (record_reading.js), handed over as they are, or with why it
// could not.
import { workerServing } from './program.js';
import { summariseFiles } from './record_reading.js';

/**
 * A drawing's files, and the module to make the instance of.
 * @typedef {{ module: WebAssembly.Module, files: import('./record_reading.js').ViewFile[] }} Asked
 */
/** @param {MessageEvent<Asked>} event */
async function draw({ data: { module, files } }) {
  try {
    const reading = {
      progressed: (/** @type {number} */ bytes) => postMessage({ progressed: bytes }),
      pause: () => Promise.resolve(),
      stop: { asked: false },
    };
    const found = await summariseFiles(await workerServing(module), files, reading);
    postMessage({ found }, { transfer: found.packs.map((pack) => pack.buffer) });
  } catch (error) {
    postMessage({ failed: String(error) });
  }
}

self.onmessage = draw;
