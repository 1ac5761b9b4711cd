// What the page and the program must agree on, held equal to the program's
// C++: the page's terminal, the longest key sequence, the keys typed ahead
// and the pause step.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import * as shared from '../../../web/page/shared.js';

const source = (path) => readFileSync(new URL(`../../../${path}`, import.meta.url), 'utf8');

// The value a C++ constant is given, as a number: a literal, or 1 shifted
// left.
function constant(path, name) {
  const found = new RegExp(`\\b${name}\\b[^=;]*=\\s*([^;]+);`).exec(source(path));
  assert.ok(found, `${name} in ${path}`);
  const text = found[1].trim();
  const shift = /^(?:std::size_t\{)?1\}?\s*<<\s*(\d+)$/.exec(text);
  if (shift) return 2 ** Number(shift[1]);
  assert.match(text, /^\d+$/, `${name} in ${path}: ${text}`);
  return Number(text);
}

const cases = [
  ["the page terminal's columns", shared.kColumns, 'console/browser_host.h', 'kPageColumns'],
  ["the page terminal's rows", shared.kRows, 'console/browser_host.h', 'kPageRows'],
  [
    "the terminal version's screens the page is held to: columns",
    shared.kColumns,
    'tests/web/terminal_screens.cpp',
    'kColumns',
  ],
  ["the terminal version's screens the page is held to: rows", shared.kRows, 'tests/web/terminal_screens.cpp', 'kRows'],
  ['the longest key sequence', shared.kLongestKeySequence, 'console/encoding/key_decoder.cpp', 'kLongestKeySequence'],
  ['the keys typed ahead', shared.kTypedAheadKeys, 'console/terminal_console.cpp', 'kTypedAheadKeys'],
];
for (const [what, value, path, name] of cases) {
  test(`${what}: ${value}, as ${name} in ${path}`, () => assert.equal(value, constant(path, name)));
}

test('the pause step: the shipped count time times the steps', () => {
  const countNanoseconds = Number(
    /#define MCEVAL_PAUSE_COUNT_NANOSECONDS (\d+)/.exec(source('evaluation/paced_output.cpp'))[1],
  );
  const steps = constant('evaluation/paced_output.h', 'kPauseSteps');
  assert.equal(shared.kPauseStepMs, (countNanoseconds * steps) / 1e6);
});
