// The program's first screen as the page's text: on the page before any of
// the page's own script has run, on the terminal's cells, and taken over by
// the terminal with nothing seen to change; keys typed on it reach the
// program in order.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

// The page's own script (held compressed in the page, run after the first
// frame, after the element that holds it) kept back as it is put into the
// page, until window.runHeldPage() puts it there; layout shifts are
// counted from the start.
function holdPageScript() {
  window.heldPage = null;
  const after = Element.prototype.after;
  Element.prototype.after = function (...nodes) {
    if (this.id !== 'mceval-page' || window.heldPage !== null) return after.apply(this, nodes);
    window.heldPage = () => after.apply(this, nodes);
    return undefined;
  };
  window.runHeldPage = () => window.heldPage();
  window.layoutShift = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.layoutShift += entry.value;
  }).observe({ type: 'layout-shift', buffered: true });
}

const firstScreenShown = (page) =>
  web.waitFor(page, () => {
    const screen = document.getElementById('first-screen');
    return window.heldPage !== null && screen !== null && screen.style.fontSize !== '';
  });

// Inside the terminal's frame, whose colour says whether it has the focus.
const screenBox = (page) =>
  page.evaluate(() => {
    const box = document.getElementById('terminal').getBoundingClientRect();
    return { x: box.x + 1, y: box.y + 1, width: box.width - 2, height: box.height - 2 };
  });

const kScreens = [
  { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 },
  { viewport: { width: 844, height: 340 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  { viewport: { width: 600, height: 900 }, deviceScaleFactor: 2 },
];

describe('the first screen before the page script', () => {
  let browser;
  before(async () => {
    browser = await web.launchBrowser();
  });
  after(() => browser?.close());

  for (const options of kScreens) {
    const { width, height } = options.viewport;
    test(`at ${width} x ${height}, x${options.deviceScaleFactor}: the terminal takes over the same pixels`, async () => {
      const { page, context, errors } = await web.openPage(browser, web.shippedPage, {
        ...options,
        initScript: holdPageScript,
      });
      try {
        await firstScreenShown(page);
        const box = await screenBox(page);
        const text = await page.screenshot({ clip: box });
        const rows = await page.evaluate(() =>
          [...document.querySelectorAll('#first-screen > div')].map((row) => row.textContent.trimEnd()),
        );
        await page.evaluate(() => window.runHeldPage());
        await web.settled(page);
        await web.waitFor(page, () => document.getElementById('first-screen').style.visibility === 'hidden');
        await web.drawn(page);
        const shown = await web.screen(page);
        assert.deepEqual(
          rows,
          shown.cells.map((_, y) => web.rowText(shown, y + 1)),
        );
        assert.deepEqual(await screenBox(page), box, 'the terminal stands where the first screen stood');
        const terminal = await page.screenshot({ clip: box });
        assert.ok(text.equals(terminal), 'the terminal drew the pixels the first screen showed');
        assert.equal(await page.evaluate(() => window.layoutShift), 0);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('a note typed before the page script runs stays as typed', async () => {
    const { page, context } = await web.openPage(browser, web.fastPage, {
      initScript: [() => localStorage.setItem('mceval-note', 'R1 kept'), holdPageScript],
    });
    try {
      await firstScreenShown(page);
      assert.equal(await page.inputValue('#note'), 'R1 kept', 'the kept note, from the first frame');
      await page.fill('#note', 'R2 typed');
      await page.evaluate(() => window.runHeldPage());
      await web.settled(page);
      await web.recordsSettled(page);
      assert.equal(await page.inputValue('#note'), 'R2 typed');
    } finally {
      await context.close();
    }
  });

  test('a screen resized before the page script runs: the terminal takes over the cells fitted anew', async () => {
    const { page, context, errors } = await web.openPage(browser, web.shippedPage, {
      viewport: { width: 1280, height: 800 },
      initScript: holdPageScript,
    });
    try {
      await firstScreenShown(page);
      const cellsBefore = await page.evaluate(() => document.getElementById('first-screen').style.fontSize);
      await page.setViewportSize({ width: 700, height: 500 });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.evaluate(() => window.runHeldPage());
      await web.settled(page);
      await web.waitFor(page, () => document.getElementById('first-screen').style.visibility === 'hidden');
      await web.drawn(page);
      const { screen, terminal, fontSize } = await page.evaluate(() => {
        const box = (element) => {
          const { x, y, width, height } = element.getBoundingClientRect();
          return { x, y, width, height };
        };
        const rows = document.querySelectorAll('#first-screen > div');
        const first = box(rows[0]);
        const last = box(rows[rows.length - 1]);
        return {
          screen: { x: first.x, y: first.y, width: first.width, height: last.y + last.height - first.y },
          terminal: box(document.querySelector('#terminal .xterm-screen')),
          fontSize: window.mcevalProbe.terminal.options.fontSize,
        };
      });
      assert.notEqual(`${fontSize}px`, cellsBefore, 'the terminal is fitted to the screen as it is now');
      assert.deepEqual(screen, terminal, 'the first screen stood on the cells the terminal took over');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('keys typed on it reach the program in order once it runs; the touch keys wait for it', async () => {
    const { page, context } = await web.openPage(browser, web.fastPage, { initScript: holdPageScript });
    try {
      await firstScreenShown(page);
      assert.equal(await web.keyButton(page, '2').count(), 0, 'not yet named: the page script names them');
      assert.equal(await page.locator('#keys button:not([disabled])').count(), 0);
      assert.equal(await page.locator('#stop').getAttribute('aria-disabled'), 'true');
      await page.keyboard.press('2');
      await page.keyboard.press('1');
      await page.evaluate(() => window.runHeldPage());
      const expected = web.terminalScreens(['2', '1']).at(-1);
      await web.waitFor(page, () => window.mcevalProbe?.runs === 1);
      await web.settled(page);
      await web.drawn(page);
      assert.deepEqual(web.differences(await web.screen(page), expected), []);
      assert.ok(await web.keyButton(page, '2').isEnabled());
    } finally {
      await context.close();
    }
  });
});
