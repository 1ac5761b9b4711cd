// What the page and the program must agree on comes into the page from the
// program, as its build hands it over (mceval:shared, web/assemble.mjs): the
// page's modules hold no copy of their own.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import { runInNewContext } from 'node:vm';
import { bundle } from '../../../web/assemble.mjs';
import * as standIn from 'mceval:shared';

const page = new URL('../../../web/page/', import.meta.url);

test("the page's modules, bundled, take the constants the program gives", async () => {
  // Values unlike the program's, so that a copy of them in the page shows.
  const given = { ...standIn, kLongestKeySequence: 4, kQuestionCount: 3, kTimeStampForm: '00.00.0000 00:00 +0000' };
  const entry =
    "import { takeEnd } from './keys.js';\nimport { isRecord } from './csv.js';\n" +
    'globalThis.seen = { takeEnd, isRecord };\n';
  const context = {};
  runInNewContext(await bundle(entry, '', given), context);
  const { takeEnd, isRecord } = context.seen;
  // An escape four keys before the end of a take starts no sequence that
  // could be split: it is not held back to the next take.
  const batch = 'a'.repeat(252) + '\x1b[12' + 'z'.repeat(300);
  assert.equal(takeEnd(batch, 0), 256);
  const record = (code, stamp = '20.12.2026 14:05 +0900') => ({ recorded_at: stamp, note: '', code, advice: '' });
  assert.equal(isRecord(record('101')), true);
  assert.equal(isRecord(record('10110')), false);
  // The time stamp in the form given: its digits, its sign, its own characters.
  assert.equal(isRecord(record('101', '01.07.2026 23:59 -0930')), true);
  for (const stamp of ['2026-12-20T14:05:31+09:00', '20.12.2026 14:05 09000', '20x12.2026 14:05 +0900']) {
    assert.equal(isRecord(record('101', stamp)), false, stamp);
  }
});

test('no module of the page defines one of the constants itself', () => {
  for (const file of readdirSync(page).filter((name) => name.endsWith('.js'))) {
    const source = readFileSync(new URL(file, page), 'utf8');
    for (const name of Object.keys(standIn)) {
      assert.doesNotMatch(source, new RegExp(`\\b(?:const|let|var)\\s+${name}\\b`), `${name} in web/page/${file}`);
    }
  }
});
