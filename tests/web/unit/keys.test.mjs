// Keys between the terminal and the program: a keystroke cut at the
// typed-ahead limit, and the takes of what was typed ahead, neither
// splitting a character nor a take an escape sequence.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { kKeysPerTake, keptOf, pastedKeys, takeEnd } from '../../../web/page/keys.js';
import { kLongestKeySequence } from 'mceval:shared';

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

describe('the keys of a paste', () => {
  const cases = [
    ['text as it is', 'abc', 5, 'abc'],
    ['each line end one Enter: CR LF, LF, CR', 'a\r\nb\nc\rd\n\n', 10, 'a\rb\rc\rd\r\r'],
    ['cut at the room, counted in keys', '1\r\n2\r\n3\r\n', 4, '1\r2\r'],
    ['a CR LF across the cut is one key', 'ab\r\ncd', 3, 'ab\r'],
    ['no room', 'abc', 0, ''],
    ['less than none', 'abc', -1, ''],
    ['a character of two units left whole', `ab${kFace}`, 3, 'ab'],
    ['a character of two units kept whole', `ab${kFace}c`, 4, `ab${kFace}`],
    ['a lone surrogate kept as it is', 'a\ud800b', 3, 'a\ud800b'],
  ];
  for (const [what, text, room, keys] of cases) {
    test(what, () => assert.equal(pastedKeys(text, room), keys));
  }

  test('a paste larger than the parts it is made in', () => {
    const text = '1\n'.repeat(100_000);
    assert.equal(pastedKeys(text, 150_001), '1\r'.repeat(75_000) + '1');
  });
});
