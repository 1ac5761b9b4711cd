// Puts the page together as one file: the page's HTML with xterm.js, its
// styles, the embedded font with its licence, the compiled program and its
// wasm (gzip-compressed, as base64) and the program's first screen all
// inline, so that it opens from disk or any server and never asks for
// anything. With --site, the page of the site folder: the same, with its
// manifest, icon and service worker named (web/site.mjs).
//
//   node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html --font FONT.woff2 --font-licence LICENCE.txt [--site]
//
// The terminal's styles and the bundling (xtermCss, bundle) are shared with
// the benchmark's bare terminal page, which holds the same terminal and
// nothing of the program.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { constants, gzipSync } from 'node:zlib';
import { build, transform } from 'esbuild';
import { firstScreenHtml } from './first_screen.mjs';

const kLimitBytes = 1.5 * 1024 * 1024;
const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const xterm = dirname(dirname(require.resolve('@xterm/xterm/package.json'))) + '/xterm';

const read = (path) => readFileSync(path, 'utf8');
// Inline script text must not end its own element early.
export const script = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

// The terminal's styles, as they stand in the page and in the benchmark's
// bare terminal page.
export const xtermCss = () => read(join(xterm, 'css/xterm.css'));

// Fills each @@NAME@@ of a template with its part.
export function fill(template, parts) {
  return template.replace(/@@([A-Z_0-9]+)@@/g, (marker, name) => {
    if (!(name in parts)) throw new Error(`no part for ${marker}`);
    return parts[name];
  });
}

// How the page's script is bundled. The benchmark's bare terminal is
// bundled with the same options, so that the two differ by what they hold
// only.
export const bundleOptions = Object.freeze({
  bundle: true,
  format: 'iife',
  platform: 'browser',
  target: 'es2022',
  minify: true,
  legalComments: 'eof',
  write: false,
  logLevel: 'warning',
});

// emscripten hands the program's factory back in parentheses, "return
// (function(...) {...});", which V8 takes for a function about to be
// called: it compiles the whole factory with the page's script, before the
// page's first frame, although the factory is called only once that frame
// is drawn. Behind "0," the bundler drops the parentheses, and the factory
// is compiled when it is first called.
const kParenthesizedFactory = /\breturn \((\s*(?:async\s+)?function\b)/;
export function lazilyCompiledFactory(glue) {
  return glue.replace(kParenthesizedFactory, 'return (0,$1');
}

// The constants the page shares with the program (shared, as the program
// gives them: sharedConstants) as the page's module mceval:shared.
export const sharedModule = (shared) =>
  Object.entries(shared)
    .map(([name, value]) => `export const ${name} = ${JSON.stringify(value)};\n`)
    .join('');

// The page's modules (web/page/, from entry), xterm.js, the program's glue
// (imported as mceval:program) and its constants (mceval:shared) bundled
// into one classic script, as
// small as it goes: it is downloaded and parsed on every visit. Classic,
// not a module, so that it runs where it stands, before the page is first
// drawn. The view's worker (records_worker.js) is bundled alike, and the
// page holds its script gzip-compressed, as base64, as the program's
// WebAssembly is (mceval:records-worker): it holds the program's glue a
// second time.
export async function bundle(entry, programJs, shared) {
  return script(await bundled(entry, programJs, shared));
}

async function bundled(entry, programJs, shared) {
  const program = {
    name: 'mceval-program',
    setup(builder) {
      builder.onResolve({ filter: /^mceval:program$/ }, () => ({ path: resolve(programJs), namespace: 'program' }));
      builder.onLoad({ filter: /.*/, namespace: 'program' }, ({ path }) => {
        const glue = read(path);
        const lazy = lazilyCompiledFactory(glue);
        if (lazy === glue)
          console.warn(`${path}: no factory in parentheses; the page compiles it before its first frame`);
        return { contents: lazy, loader: 'js' };
      });
      builder.onResolve({ filter: /^mceval:shared$/ }, () => ({ path: 'shared', namespace: 'shared' }));
      builder.onLoad({ filter: /.*/, namespace: 'shared' }, () => ({ contents: sharedModule(shared), loader: 'js' }));
      builder.onResolve({ filter: /^mceval:records-worker$/ }, () => ({ path: 'worker', namespace: 'worker' }));
      builder.onLoad({ filter: /.*/, namespace: 'worker' }, async () => {
        const worker = await bundled("import './records_worker.js';\n", programJs, shared);
        const base64 = gzipSync(worker, { level: constants.Z_BEST_COMPRESSION }).toString('base64');
        return { contents: `export default ${JSON.stringify(base64)};\n`, loader: 'js' };
      });
    },
  };
  const result = await build({
    ...bundleOptions,
    stdin: { contents: entry, resolveDir: join(here, 'page'), sourcefile: 'entry.js' },
    plugins: [program],
  });
  return result.outputFiles[0].text;
}

// The font travels with its licence, as the licence asks: in full, beside
// it. Both are data of the page; the font is made from its bytes before the
// terminal opens (font.js), so that the terminal measures its cells in it
// from the start.
function fontParts(font, licence) {
  return { FONT_LICENCE: script(read(licence)), FONT_BASE64: readFileSync(font).toString('base64') };
}

// Only the site's page names its manifest and icon and starts its service
// worker; the one file for disk and USB sticks asks for none of them. Both
// start the view's worker from a script of their own making (blob:).
function siteParts(isSite) {
  if (!isSite) return { SITE_CSP: '; worker-src blob:', SITE_HEAD: '' };
  return {
    SITE_CSP: "; manifest-src 'self'; img-src 'self'; worker-src 'self' blob:",
    SITE_HEAD:
      '<link rel="manifest" href="manifest.webmanifest">\n' +
      '<link rel="icon" href="icon-192.png" sizes="192x192" type="image/png">\n' +
      '<link rel="apple-touch-icon" href="apple-touch-icon.png">\n' +
      '<meta name="theme-color" content="#000000">',
  };
}

// What the program writes up to its first wait (for a key, a pause or its
// end), taken from the program itself: the page holds it as text, drawn
// with the page (first_screen.mjs), and the terminal is written it before
// the program has started (run.js); the program's own first screen is
// drawn only where it differs from it.
async function firstScreen(programJs, programWasm) {
  const written = [];
  let waited;
  const firstWait = new Promise((resolve) => {
    waited = () => {
      resolve();
      return new Promise(() => {});
    };
  });
  const program = await instanceOf(programJs, programWasm, {
    write: (bytes) => written.push(bytes),
    keys: waited,
    pause: waited,
    end: waited,
    fail: (reason) => {
      throw new Error(`the program cannot run: ${reason}`);
    },
    record: () => {},
  });
  program._main(0, 0);
  await firstWait;
  return Buffer.concat(written);
}

// The constants the page shares with the program, as the program gives
// them (web/shared_constants.cpp): an instance whose main is not run.
export async function sharedConstants(programJs, programWasm) {
  const program = await instanceOf(programJs, programWasm);
  return JSON.parse(program.ccall('mceval_shared_constants', 'string', [], []));
}

// An instance of the built program in Node.js, its main not run, with host
// as the page's side of its calls where it makes any.
async function instanceOf(programJs, programWasm, host = undefined) {
  const { default: createMceval } = await import(pathToFileURL(resolve(programJs)).href);
  const module = new WebAssembly.Module(readFileSync(programWasm));
  const program = {
    noInitialRun: true,
    ...(host === undefined ? {} : { host }),
    instantiateWasm(imports, receive) {
      const instance = new WebAssembly.Instance(module, imports);
      receive(instance);
      return instance.exports;
    },
    print: () => {},
    printErr: (text) => console.error(text),
  };
  await createMceval(program);
  return program;
}

// The program's WebAssembly as the page holds it: gzip, which the browser
// inflates by itself (wasm.js), takes a third of it off the bytes the
// browser reads before it can run the page's script. The header holds no
// time or name, so that the same program makes the same page.
const compressedWasm = (programWasm) => gzipSync(readFileSync(programWasm), { level: constants.Z_BEST_COMPRESSION });

// The page's own script as the page holds it (held_page.js): gzip, as
// base64, takes two thirds of its bytes off what the browser decodes and
// parses before its first frame.
export const compressed = (text) => gzipSync(text, { level: constants.Z_BEST_COMPRESSION }).toString('base64');

// The page's styles, as small as they go, as its script is: without the
// comments and the layout that are for whoever reads web/style.css.
async function pageCss() {
  return (await transform(read(join(here, 'style.css')), { loader: 'css', minify: true, logLevel: 'warning' })).code;
}

// The page's HTML without the comments and the indentation that are for
// whoever reads web/index.html, before the parts go in. A line's
// indentation follows its line break, which stays: white space that
// collapses to one space either way (the page has no preformatted text).
const pageTemplate = () =>
  read(join(here, 'index.html'))
    .replace(/<!--[^]*?-->\n/g, '')
    .replace(/\n[ \t]+/g, '\n');

async function assemble(programJs, programWasm, out, options) {
  const font = fontParts(options.font, options['font-licence']);
  const entry = "import './main.js';\n" + (options.site ? "import './site.js';\n" : '');
  const opening = await firstScreen(programJs, programWasm);
  const shared = await sharedConstants(programJs, programWasm);
  const parts = {
    ...siteParts(options.site),
    ...font,
    XTERM_CSS: xtermCss(),
    PAGE_CSS: await pageCss(),
    PROGRAM_WASM_BASE64: compressedWasm(programWasm).toString('base64'),
    FIRST_SCREEN_BASE64: opening.toString('base64'),
    FIRST_SCREEN_HTML: await firstScreenHtml(opening, shared),
    FIRST_PAINT_JS: await bundle("import './first_paint.js';\n", programJs, shared),
    PAGE_JS_GZIP_BASE64: compressed(await bundle(entry, programJs, shared)),
    PAGE_INFLATER_JS: await bundle("import './held_page_inflater.js';\n", programJs, shared),
  };
  const html = fill(pageTemplate(), parts);
  writeFileSync(out, html);
  // The font and its licence are not the program's: the limit is for the rest.
  const size = Buffer.byteLength(html);
  const fontSize = Buffer.byteLength(font.FONT_BASE64) + Buffer.byteLength(font.FONT_LICENCE);
  if (size - fontSize > kLimitBytes) {
    console.error(`${out}: ${size - fontSize} bytes besides the font, more than the ${kLimitBytes} a page may have`);
    process.exit(1);
  }
  console.log(`${out}: ${size} bytes, ${fontSize} of them the font and its licence`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values: options, positionals } = parseArgs({
    allowPositionals: true,
    options: {
      font: { type: 'string' },
      'font-licence': { type: 'string' },
      site: { type: 'boolean', default: false },
    },
  });
  const [programJs, programWasm, out] = positionals;
  if (!out || !options.font || !options['font-licence']) {
    console.error(
      'usage: node web/assemble.mjs PROGRAM.js PROGRAM.wasm OUT.html --font FONT.woff2 --font-licence LICENCE.txt [--site]',
    );
    process.exit(2);
  }
  await assemble(programJs, programWasm, out, options);
}
