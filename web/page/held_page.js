// The page's own script (main.js, with the terminal and the program), which
// the page holds gzip-compressed, as base64, in a data element: a third of
// its bytes, which the browser decodes and parses before its first frame.
// Run once inflated, after that element.
import { heldBytes, inflated } from './bytes.js';
import { elementById } from './elements.js';

export const kHeldPage = 'mceval-page';

/** @param {string} text */
export function runPage(text) {
  const page = document.createElement('script');
  page.textContent = text;
  elementById(kHeldPage, HTMLElement).after(page);
}

// The page's script inflated and run; where the browser cannot inflate it,
// the inflater the page holds as text (held_page_inflater.js) does it.
export function inflateAndRunPage() {
  if (typeof DecompressionStream !== 'function') {
    runPage(elementById('mceval-page-inflater', HTMLElement).textContent);
    return;
  }
  inflated(heldBytes(kHeldPage)).then((buffer) => runPage(new TextDecoder().decode(buffer)));
}
