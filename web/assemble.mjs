// Puts the page together as one file: the page's HTML with xterm.js, its
// styles, the embedded font with its licence, the compiled program and its
// wasm (as base64) all inline, so that it opens from disk or any server and
// never asks for anything. With --site, the page of the site folder: the same,
// with its manifest, icon and service worker named (web/site.mjs).
//
//   node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html --font FONT.woff2 --font-licence LICENCE.txt [--site]
//
// The terminal's own parts (terminalParts) are shared with the benchmark's
// floor page, which holds the same terminal and nothing of the program.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { minify } from 'terser';

const kLimitBytes = 1.5 * 1024 * 1024;
const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const xterm = dirname(dirname(require.resolve('@xterm/xterm/package.json'))) + '/xterm';

const read = (path) => readFileSync(path, 'utf8');
// Inline script text must not end its own element early.
export const script = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

// xterm.js's ES module build, the smaller one, for the start of the page's
// one module script: what it exports becomes a binding of that script.
function xtermModule() {
  const text = read(join(xterm, 'lib/xterm.mjs')).replace(/\n\/\/# sourceMappingURL=\S*\s*$/, '\n');
  const exports = /export\s*\{([^}]*)\};?\s*$/.exec(text);
  if (!exports) throw new Error('xterm.mjs does not end in the export list it is expected to');
  const bindings = exports[1].split(',').map((item) => {
    const [local, exported = local] = item.trim().split(/\s+as\s+/);
    return `const ${exported} = ${local};`;
  });
  if (!bindings.some((binding) => binding.startsWith('const Terminal '))) throw new Error('xterm.mjs exports no Terminal');
  return script(text.slice(0, exports.index) + bindings.join('\n') + '\n');
}

// Bytes held in the page as base64 (the program's wasm, the embedded font),
// made back into bytes in one step where the browser can.
const kBase64Js = `function mcevalBytes(base64) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}`;

// The terminal and what it needs to show anything, as they stand in the page.
export function terminalParts() {
  return {
    BASE64_JS: kBase64Js,
    XTERM_CSS: read(join(xterm, 'css/xterm.css')),
    XTERM_JS: xtermModule(),
  };
}

// Fills each @@NAME@@ of a template with its part.
export function fill(template, parts) {
  return template.replace(/@@([A-Z_0-9]+)@@/g, (marker, name) => {
    if (!(name in parts)) throw new Error(`no part for ${marker}`);
    return parts[name];
  });
}

// The page's own scripts and the program's, as small as they go: they are
// downloaded and parsed on every visit. Top-level names stay as they are,
// since the scripts find each other by them.
async function minified(path) {
  const { code } = await minify(read(path), { compress: { passes: 2 }, mangle: true, format: { comments: false } });
  return script(code);
}

// The font travels with its licence, as the licence asks: in full, beside
// it. It is handed to the page as bytes (layout.js makes a FontFace of them
// before the terminal opens), so that the terminal measures its cells in it
// from the start.
function fontScript(font, licence) {
  return script(`/* ${read(licence).replace(/\*\//g, '* /')} */
const mcevalFontBase64 = "${readFileSync(font).toString('base64')}";`);
}

// Only the site's page names its manifest and icon and starts its service
// worker; the one file for disk and USB sticks asks for none of them.
async function siteParts(isSite) {
  if (!isSite) return { SITE_CSP: '', SITE_HEAD: '', SITE_JS: '' };
  return {
    SITE_CSP: "; manifest-src 'self'; img-src 'self'; worker-src 'self'",
    SITE_HEAD: '<link rel="manifest" href="manifest.webmanifest">\n' +
      '<link rel="icon" href="icon-192.png" sizes="192x192" type="image/png">\n' +
      '<link rel="apple-touch-icon" href="apple-touch-icon.png">\n' +
      '<meta name="theme-color" content="#000000">',
    SITE_JS: `<script>\n${await minified(join(here, 'site.js'))}\n</script>`,
  };
}

async function assemble(programJs, programWasm, out, options) {
  const fontJs = fontScript(options.font, options['font-licence']);
  const parts = {
    ...terminalParts(),
    ...(await siteParts(options.site)),
    FONT_JS: fontJs,
    LAYOUT_JS: await minified(join(here, 'layout.js')),
    PAGE_CSS: read(join(here, 'style.css')),
    PROGRAM_JS: await minified(programJs),
    PROGRAM_WASM_BASE64: readFileSync(programWasm).toString('base64'),
    RECORDS_JS: await minified(join(here, 'records.js')),
    SOUND_JS: await minified(join(here, 'sound.js')),
    PAGE_JS: await minified(join(here, 'page.js')),
  };
  const html = fill(read(join(here, 'index.html')), parts);
  writeFileSync(out, html);
  // The font and its licence are not the program's: the limit is for the rest.
  const size = Buffer.byteLength(html);
  const fontSize = Buffer.byteLength(fontJs);
  if (size - fontSize > kLimitBytes) {
    console.error(`${out}: ${size - fontSize} bytes besides the font, more than the ${kLimitBytes} a page may have`);
    process.exit(1);
  }
  console.log(`${out}: ${size} bytes, ${fontSize} of them the font and its licence`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values: options, positionals } = parseArgs({
    allowPositionals: true,
    options: { font: { type: 'string' }, 'font-licence': { type: 'string' }, site: { type: 'boolean', default: false } },
  });
  const [programJs, programWasm, out] = positionals;
  if (!out || !options.font || !options['font-licence']) {
    console.error('usage: node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html --font FONT.woff2 --font-licence LICENCE.txt [--site]');
    process.exit(2);
  }
  await assemble(programJs, programWasm, out, options);
}
