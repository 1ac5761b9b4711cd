// Pastes of 10 MiB of every shape (one line, many short lines, CR LF line
// ends) are cut to the keys the program keeps before the terminal handles
// them, so that the terminal never works through the whole paste: the
// first 1 MiB of keys reach the program, nothing is left in the terminal's
// field, and the run goes on to take them. How long the page's longest
// task is while it does so is the bench's figure (make bench-web), held
// there to its goal; it is reported here too.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';
import { kPasteShapes, kTypedAheadKeys, pasteInto } from './paste.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('paste', () => {
  for (const [shape, unit] of kPasteShapes) {
    test(`10 MiB of ${shape}: cut to the first 1 MiB of keys before the terminal handles it`, async (t) => {
      const pasted = await pasteInto(browser, unit);
      assert.equal(pasted.handed, kTypedAheadKeys, 'cut to the typed-ahead keys before the terminal handed them on');
      assert.equal(pasted.leftInField, '', 'no copy in the field');
      assert.deepEqual(pasted.errors, []);
      t.diagnostic(`longest task ${Math.round(pasted.longest)} ms (${pasted.tasks.map(Math.round).join(', ')})`);
    });
  }
});
