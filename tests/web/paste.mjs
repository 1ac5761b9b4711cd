// A paste of 10 MiB into the page, as a person's clipboard hands it over,
// and what became of it: how many keys the terminal handed the program, what
// was left in the terminal's input field, and the page's long tasks from the
// paste until the program has taken its first keys of it. The page tests
// check what happened to the keys; the bench holds the longest task to its
// goal, since a task's length is the machine's as much as the page's.
import * as web from './page.mjs';

export const kPasteChars = 10 << 20;
export const kTypedAheadKeys = 1 << 20;
const kKeysGoneThrough = 1000;

export const kPasteShapes = [
  ['one line', 'x'],
  ['many short lines', '1\n'],
  ['CR LF line ends', '1\r\n'],
];

// The page's long tasks (over 50 ms), from before the page runs.
function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push([entry.startTime, entry.duration]);
  }).observe({ type: 'longtask', buffered: true });
}

// Pastes kPasteChars of unit repeated into a page opened from file, and
// ends its run with the break key once the paste has been handled.
export async function pasteInto(browser, unit, file = web.fastPage) {
  const { page, context, errors } = await web.openSettled(browser, file, { initScript: watchLongTasks });
  try {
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
    const leftInField = await page.evaluate(() => window.mcevalProbe.terminal.textarea.value);
    // The program has taken its first keys of it, and a frame has been
    // drawn since: the paste has been handled.
    await web.waitFor(page, (n) => window.mcevalProbe.queuedKeys < n, kTypedAheadKeys - kKeysGoneThrough);
    await page.evaluate(() => requestAnimationFrame(() => (window.drawnSinceTaken = true)));
    await web.waitFor(page, () => window.drawnSinceTaken === true);
    const tasks = await page.evaluate(() =>
      window.longTasks.filter(([start, duration]) => start + duration > window.pastedAt).map(([, d]) => d),
    );
    await page.keyboard.press('Control+c');
    await web.waitFor(page, () => window.mcevalProbe.state === 'ended');
    return { handed, leftInField, tasks, longest: Math.max(0, ...tasks), errors: [...errors] };
  } finally {
    await context.close();
  }
}
