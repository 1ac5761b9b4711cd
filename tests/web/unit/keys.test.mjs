// Keys between the terminal and the program: a keystroke cut at the
// typed-ahead limit, and the takes of what was typed ahead, neither
// splitting a character nor a take an escape sequence.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { kKeysPerTake, keptOf, takeEnd } from '../../../web/page/keys.js';
import { kLongestKeySequence } from '../../../web/page/shared.js';

const kFace = '\u{1F600}'; // two UTF-16 units

describe('a keystroke at the typed-ahead limit', () => {
  const cases = [
    ['all of it where there is room', 'abc', 5, 'abc'],
    ['exactly the room', 'abcde', 5, 'abcde'],
    ['cut at the room', 'abcdef', 4, 'abcd'],
    ['no room', 'abc', 0, ''],
    ['less than none', 'abc', -3, ''],
    ['a character of two units left whole', `ab${kFace}`, 3, 'ab'],
    ['a character of two units kept whole', `ab${kFace}c`, 4, `ab${kFace}`],
  ];
  for (const [what, data, room, kept] of cases) {
    test(what, () => assert.equal(keptOf(data, room), kept));
  }
});

describe('a take of what was typed ahead', () => {
  test('all of a short batch', () => assert.equal(takeEnd('abc', 0), 3));
  test('at most the take from where the last one ended', () => {
    const batch = 'x'.repeat(3 * kKeysPerTake);
    assert.equal(takeEnd(batch, 0), kKeysPerTake);
    assert.equal(takeEnd(batch, kKeysPerTake + 5), 2 * kKeysPerTake + 5);
  });

  test('an escape sequence of any length the program takes as one key is never split', () => {
    for (let length = 2; length < kLongestKeySequence; ++length) {
      for (let before = kKeysPerTake - length + 1; before < kKeysPerTake; ++before) {
        const sequence = `\x1b[${'1'.repeat(length - 2)}`;
        const batch = 'a'.repeat(before) + sequence + 'z'.repeat(kKeysPerTake);
        const end = takeEnd(batch, 0);
        assert.equal(end, before, `a sequence of ${length} after ${before} keys`);
      }
    }
  });

  test('an escape that starts the take is taken, even where it runs past it', () => {
    const batch = `\x1b${'['.repeat(kKeysPerTake * 2)}`;
    assert.equal(takeEnd(batch, 0), kKeysPerTake);
  });

  test('a character of two units is never split', () => {
    const batch = 'a'.repeat(kKeysPerTake - 1) + kFace + 'b';
    assert.equal(takeEnd(batch, 0), kKeysPerTake - 1);
  });
});
