// The characters the embedded font is cut down to: every character in the
// program's texts, printable ASCII and half-width katakana, which is all the
// echo of a key can show (a key is one byte, and a lone lead byte shows
// nothing), and the question mark that stands for a character without a form;
// and the page's own labels, so that they look alike everywhere too.
//
//   node web/font_text.mjs OUT.txt SOURCE... [--page PAGE_FILE...]
import { readFileSync, writeFileSync } from 'node:fs';

const args = process.argv.slice(2);
const [out, ...rest] = args;
const pageAt = rest.indexOf('--page');
const sources = pageAt < 0 ? rest : rest.slice(0, pageAt);
const pageFiles = pageAt < 0 ? [] : rest.slice(pageAt + 1);
if (!out || sources.length === 0) {
  console.error('usage: node web/font_text.mjs OUT.txt SOURCE... [--page PAGE_FILE...]');
  process.exit(2);
}

const range = (first, last) => Array.from({ length: last - first + 1 }, (_, i) => String.fromCodePoint(first + i));
const characters = new Set([...range(0x20, 0x7e), ...range(0xff61, 0xff9f)]);
// The texts are UTF-8 literals (u8"..."); comments and names are ASCII.
const literal = /u8"((?:[^"\\\n]|\\.)*)"/g;
for (const source of sources) {
  for (const [, text] of readFileSync(source, 'utf8').matchAll(literal)) {
    for (const character of text) if (character.codePointAt(0) > 0x7f) characters.add(character);
  }
}
// The page's files are ASCII but for their Japanese labels and messages.
for (const file of pageFiles) {
  for (const character of readFileSync(file, 'utf8')) if (character.codePointAt(0) > 0x7f) characters.add(character);
}
const sorted = [...characters].sort((a, b) => a.codePointAt(0) - b.codePointAt(0));
writeFileSync(out, sorted.join(''));
console.log(`${out}: ${sorted.length} characters`);
