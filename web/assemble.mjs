// Puts the page together as one file: the page's HTML with xterm.js, its
// styles, the embedded font with its licence, the compiled program and its
// wasm (as base64) all inline, so that it opens from disk or any server and
// never asks for anything. With --site, the page of the site folder: the same,
// with its manifest, icon and service worker named (web/site.mjs).
//
//   node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html --font FONT.woff2 --font-licence LICENCE.txt [--site]
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const kLimitBytes = 1.5 * 1024 * 1024;
const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const xterm = dirname(dirname(require.resolve('@xterm/xterm/package.json'))) + '/xterm';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: { font: { type: 'string' }, 'font-licence': { type: 'string' }, site: { type: 'boolean', default: false } },
});
const [programJs, programWasm, out] = positionals;
if (!out || !options.font || !options['font-licence']) {
  console.error('usage: node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html --font FONT.woff2 --font-licence LICENCE.txt [--site]');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
// Inline script text must not end its own element early.
const script = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

// The font travels with its licence, as the licence asks: in full, beside
// it. It is handed to the page as bytes (layout.js makes a FontFace of them
// before the terminal opens), so that the terminal measures its cells in it
// from the start.
const fontJs = `/* ${read(options['font-licence']).replace(/\*\//g, '* /')} */
const mcevalFontBase64 = "${readFileSync(options.font).toString('base64')}";`;

// Only the site's page names its manifest and icon and starts its service
// worker; the one file for disk and USB sticks asks for none of them.
const site = options.site ? {
  SITE_CSP: "; manifest-src 'self'; img-src 'self'; worker-src 'self'",
  SITE_HEAD: '<link rel="manifest" href="manifest.webmanifest">\n' +
    '<link rel="icon" href="icon-192.png" sizes="192x192" type="image/png">\n' +
    '<link rel="apple-touch-icon" href="apple-touch-icon.png">\n' +
    '<meta name="theme-color" content="#000000">',
  SITE_JS: `<script>\n${script(read(join(here, 'site.js')))}</script>`,
} : { SITE_CSP: '', SITE_HEAD: '', SITE_JS: '' };

const parts = {
  ...site,
  FONT_JS: script(fontJs),
  LAYOUT_JS: script(read(join(here, 'layout.js'))),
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
// The font and its licence are not the program's: the limit is for the rest.
const size = Buffer.byteLength(html);
const fontSize = Buffer.byteLength(fontJs);
if (size - fontSize > kLimitBytes) {
  console.error(`${out}: ${size - fontSize} bytes besides the font, more than the ${kLimitBytes} a page may have`);
  process.exit(1);
}
console.log(`${out}: ${size} bytes, ${fontSize} of them the font and its licence`);
