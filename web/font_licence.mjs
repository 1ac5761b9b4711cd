// The embedded font's notice and licence, as one text to carry with it, taken
// from the Debian package's copyright file, so that it is the licence of the
// very font that was cut down.
//
//   node web/font_licence.mjs COPYRIGHT OUT.txt
import { readFileSync, writeFileSync } from 'node:fs';

const [copyright, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node web/font_licence.mjs COPYRIGHT OUT.txt');
  process.exit(2);
}

// A machine-readable copyright file: paragraphs of fields; a field's further
// lines start with a space, and a line of " ." is an empty line.
const paragraphs = readFileSync(copyright, 'utf8').split(/\n\s*\n/);
const field = (paragraph, name) => {
  const match = paragraph.match(new RegExp(`^${name}: ?(.*(?:\\n .*)*)`, 'm'));
  return match
    ? match[1]
        .split('\n')
        .map((line) => line.replace(/^ \.?$/, '').replace(/^ /, ''))
        .join('\n')
    : null;
};
const font = paragraphs.find((p) => field(p, 'Files') === '*');
const licenceName = font && field(font, 'License');
const licence = paragraphs.map((p) => field(p, 'License')).find((text) => text && text.startsWith(`${licenceName}\n`));
if (!font || !licence) {
  console.error(`${copyright}: no licence for the font's own files`);
  process.exit(1);
}
const text = `The embedded font: BIZ UDGothic, cut down to the characters this program draws.
Copyright: ${field(font, 'Copyright')}
License: ${licence}
`;
writeFileSync(out, text);
