// Bytes held in the page as base64 (the program's WebAssembly, the embedded
// font), made back into bytes in one step where the browser can.
/**
 * @param {string} base64
 * @returns {Uint8Array<ArrayBuffer>}
 */
export function bytesFromBase64(base64) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The bytes a data element of the page holds as base64, or null where the
// page has no such element.
/**
 * @param {string} id
 * @returns {Uint8Array<ArrayBuffer> | null}
 */
export function bytesOfElement(id) {
  const element = document.getElementById(id);
  return element === null ? null : bytesFromBase64(element.textContent);
}

// The bytes a data element the page is built with holds: one it lacks is
// a fault of the build.
/**
 * @param {string} id
 * @returns {Uint8Array<ArrayBuffer>}
 */
export function heldBytes(id) {
  const bytes = bytesOfElement(id);
  if (bytes === null) throw new Error(`The page holds no #${id}`);
  return bytes;
}

// The bytes of a gzip stream, by the browser's own inflater.
/**
 * @param {Uint8Array<ArrayBuffer>} bytes
 * @returns {Promise<ArrayBuffer>}
 */
export function inflated(bytes) {
  return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}
