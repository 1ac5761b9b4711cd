// The site folder, ready for any static web server: the page as index.html,
// the web app manifest, the icons, the font's licence, and the service
// worker, whose cache is named for this build (a digest of every file it
// stores), so that each new build replaces the one before.
//
//   node web/site.mjs OUT_DIR PAGE.html FILE...
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [out, page, ...files] = process.argv.slice(2);
if (!page) {
  console.error('usage: node web/site.mjs OUT_DIR PAGE.html FILE...');
  process.exit(2);
}

// Every build starts from an empty folder: nothing of an older one stays.
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const stored = [
  ['index.html', page],
  ['manifest.webmanifest', join(here, 'manifest.webmanifest')],
  ...files.map((file) => [basename(file), file]),
];
const digest = createHash('sha256');
for (const [name, source] of stored) {
  const bytes = readFileSync(source);
  writeFileSync(join(out, name), bytes);
  digest.update(name).update('\0').update(bytes).update('\0');
}
const worker = readFileSync(join(here, 'sw.js'), 'utf8');
for (const marker of ['@@BUILD@@', "['@@FILES@@']"]) {
  if (!worker.includes(marker)) throw new Error(`web/sw.js lacks ${marker}`);
}
digest.update(worker);
const build = digest.digest('hex').slice(0, 16);
// './' is the address the installed page starts from, index.html the one a
// server may be asked for by name; both are the same page.
const cached = ['./', ...stored.map(([name]) => name)];
writeFileSync(join(out, 'sw.js'), worker.replace('@@BUILD@@', build).replace("['@@FILES@@']", JSON.stringify(cached)));
console.log(`${out}: ${stored.length + 1} files, build ${build}`);
