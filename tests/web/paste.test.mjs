// Pastes of 10 MiB of every shape (one line, many short lines, CR LF line
// ends) never hold the page: no task of the page's takes more than
// kLongestTaskMs while the paste is handled, up to the program's first keys
// of it taken. The measure is each task's length (the browser's long
// tasks), never the time the whole takes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

const kLongestTaskMs = 200;
const kTypedAheadKeys = 1 << 20;
const kPasteChars = 10 << 20;
const kKeysGoneThrough = 1000;

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The page's long tasks (over 50 ms), from before the page runs.
function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push([entry.startTime, entry.duration]);
  }).observe({ type: 'longtask', buffered: true });
}

describe('paste', () => {
  for (const [shape, unit] of [
    ['one line', 'x'],
    ['many short lines', '1\n'],
    ['CR LF line ends', '1\r\n'],
  ]) {
    test(`10 MiB of ${shape}: no task over ${kLongestTaskMs} ms, the first 1 MiB of keys taken`, async () => {
      const { page, context, errors } = await web.openSettled(browser, web.fastPage, { initScript: watchLongTasks });
      // The clipboard's text, made in a task of its own.
      await page.evaluate(
        ([text, size]) => {
          window.clipboard = new DataTransfer();
          window.clipboard.setData('text/plain', text.repeat(Math.ceil(size / text.length)).slice(0, size));
        },
        [unit, kPasteChars],
      );
      // The keys the page hands the program, counted as they are taken.
      await page.evaluate(() => {
        const { terminal } = window.mcevalProbe;
        window.taken = [];
        terminal.onData((data) => window.taken.push(data.length));
      });
      await page.evaluate(() => {
        window.pastedAt = performance.now();
        window.mcevalProbe.terminal.textarea.dispatchEvent(
          new ClipboardEvent('paste', { clipboardData: window.clipboard, bubbles: true, cancelable: true }),
        );
      });
      await web.waitFor(page, () => window.mcevalProbe.queuedKeys > 0 || window.taken.length > 0);
      const handed = await page.evaluate(() => window.taken.reduce((sum, n) => sum + n, 0));
      assert.equal(handed, kTypedAheadKeys, 'cut to the typed-ahead keys before the terminal handed them on');
      assert.equal(await page.evaluate(() => window.mcevalProbe.terminal.textarea.value), '', 'no copy in the field');
      // The program has taken its first keys of it, and a frame has been
      // drawn since: the paste has been handled.
      await web.waitFor(page, (n) => window.mcevalProbe.queuedKeys < n, kTypedAheadKeys - kKeysGoneThrough);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      const tasks = await page.evaluate(() =>
        window.longTasks.filter(([start, duration]) => start + duration > window.pastedAt).map(([, d]) => d),
      );
      const longest = Math.max(0, ...tasks);
      assert.ok(longest <= kLongestTaskMs, `a task of ${longest} ms (${tasks.map(Math.round).join(', ')})`);
      await page.keyboard.press('Control+c');
      await web.waitFor(page, () => window.mcevalProbe.state === 'ended');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
