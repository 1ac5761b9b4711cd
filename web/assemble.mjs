// Puts the page together as one file: the page's HTML with xterm.js, its
// styles, the compiled program and its wasm (as base64) all inline, so that
// it opens from disk or any server and never asks for anything.
//
//   node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kLimitBytes = 1.5 * 1024 * 1024;
const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const xterm = dirname(dirname(require.resolve('@xterm/xterm/package.json'))) + '/xterm';

const [programJs, programWasm, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
// Inline script text must not end its own element early.
const script = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

const parts = {
  XTERM_CSS: read(join(xterm, 'css/xterm.css')),
  PAGE_CSS: read(join(here, 'style.css')),
  XTERM_JS: script(read(join(xterm, 'lib/xterm.js'))),
  PROGRAM_JS: script(read(programJs)),
  PROGRAM_WASM_BASE64: readFileSync(programWasm).toString('base64'),
  RECORDS_JS: script(read(join(here, 'records.js'))),
  PAGE_JS: script(read(join(here, 'page.js'))),
};

const html = read(join(here, 'index.html')).replace(/@@([A-Z_0-9]+)@@/g, (marker, name) => {
  if (!(name in parts)) throw new Error(`no part for ${marker}`);
  return parts[name];
});
writeFileSync(out, html);
const size = Buffer.byteLength(html);
if (size > kLimitBytes) {
  console.error(`${out}: ${size} bytes, more than the ${kLimitBytes} a page may have`);
  process.exit(1);
}
console.log(`${out}: ${size} bytes`);
