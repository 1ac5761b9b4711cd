// The first screen as the page's text, made from the bytes the program
// writes, and the keys typed on it before the terminal is there.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { firstScreenHtml } from '../../../web/first_screen.mjs';
import { earlyKeyData } from '../../../web/page/early_keys.js';
import * as shared from 'mceval:shared';

const rowsOf = (html) => [...html.matchAll(/<div elementtiming[^>]*>(.*?)<\/div>/g)].map((match) => match[1]);
const textOf = (row) => row.replace(/<[^>]*>/g, '');
const bytes = (text) => new TextEncoder().encode(text);

describe('the first screen as text', () => {
  test('25 rows of 80 cells, a wide character on two of them', async () => {
    const rows = rowsOf(await firstScreenHtml(bytes('\x1b[?25l\x1b[2J\x1b[H\r\n  ＡB'), shared));
    assert.equal(rows.length, 25);
    assert.equal(textOf(rows[1]), '  ＡB' + ' '.repeat(80 - 5));
    assert.equal(textOf(rows[0]), ' '.repeat(80));
    assert.match(rows[1], /<span class="wide">Ａ<\/span>/);
  });

  test('colours as runs in the terminal colours, the cursor as a block where it stands', async () => {
    const html = await firstScreenHtml(bytes('\x1b[?25h\x1b[2J\x1b[3;5H\x1b[33mab\x1b[0m<&'), shared);
    const row = rowsOf(html)[2];
    assert.match(row, /<span style="color:#c4a000">ab<\/span><span>&lt;&amp;<\/span>/);
    assert.match(row, /<span class="block" style="color:#000000;background-color:#ffffff"> <\/span>/);
  });

  test('no cursor where the program hides it', async () => {
    const rows = rowsOf(await firstScreenHtml(bytes('\x1b[?25l\x1b[2Jab'), shared));
    assert.doesNotMatch(rows.join(''), /background-color/);
  });

  test('an attribute the page cannot draw stops the build', async () => {
    await assert.rejects(firstScreenHtml(bytes('\x1b[4munderlined'), shared), /attribute/);
  });
});

describe('keys typed before the terminal is there', () => {
  const cases = [
    [{ key: '2' }, '2'],
    [{ key: 'n', shiftKey: false }, 'n'],
    [{ key: 'Ｎ' }, 'Ｎ'],
    [{ key: 'Enter' }, '\r'],
    [{ key: 'Backspace' }, '\x7f'],
    [{ key: 'Escape' }, '\x1b'],
    [{ key: 'ArrowUp' }, '\x1b[A'],
    [{ key: 'Tab' }, null],
    [{ key: 'Tab', shiftKey: true }, null],
    [{ key: 'c', ctrlKey: true }, '\x03'],
    [{ key: 'C', ctrlKey: true }, '\x03'],
    [{ key: 'Shift' }, null],
    [{ key: 'F5' }, null],
    [{ key: 'r', metaKey: true }, null],
    [{ key: 'x', altKey: true }, null],
    [{ key: '1', ctrlKey: true }, null],
  ];
  for (const [event, data] of cases) {
    test(`${JSON.stringify(event)} sends ${JSON.stringify(data)}`, () => assert.equal(earlyKeyData(event), data));
  }
});
