// The page in a phone's browser tab, whose bars take part of the screen's
// height: held sideways the terminal is larger than held upright, its rows
// taking nearly the whole height; with larger system text every control is
// still on the screen; and an on-screen keyboard opened for a text field
// leaves the page as it is.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
// Phones' tabs, sideways and upright: the screen less the browser's bars.
const kPhones = [
  ['a small phone', [667, 326], [375, 553]],
  ['a phone', [750, 340], [360, 660]],
  ['a large phone', [863, 360], [393, 740]],
  ['a tall phone', [915, 380], [412, 800]],
];
// Of the rows' height over the tab's, sideways, at least.
const kShareOfHeight = 0.84;

async function open(width, height, options = {}) {
  const opened = await web.openPage(browser, web.fastPage, { viewport: { width, height }, ...kPhone, ...options });
  await opened.page.evaluate(`window.fitProblems = ${web.fitProblems}`);
  await web.settled(opened.page);
  return opened;
}

async function assertFits(page, what) {
  try {
    await web.waitFor(page, () => window.mcevalProbe.font === 'loaded' && window.fitProblems().length === 0);
  } catch (error) {
    assert.deepEqual(await page.evaluate(() => window.fitProblems()), [], what);
    throw error;
  }
}

// The height of a row of the terminal as drawn, and the arrangement.
const fitted = (page) =>
  page.evaluate(() => ({
    row: document.querySelector('.xterm-rows > div').getBoundingClientRect().height,
    fontSize: window.mcevalProbe.terminal.options.fontSize,
    arrangement: document.querySelector('main').className,
  }));

// The on-screen keyboard opened (height) or closed (0), and the page's fit
// that follows the change of the visual viewport.
async function keyboardTo(page, height) {
  await page.evaluate((h) => {
    window.fitsBefore = window.mcevalProbe.fits;
    window.showKeyboard(h);
  }, height);
  await web.waitFor(page, () => window.mcevalProbe.fits > window.fitsBefore);
}

describe('a phone in a browser tab', () => {
  for (const [phone, [width, height], [uprightWidth, uprightHeight]] of kPhones) {
    test(`${phone} sideways (${width} x ${height}): rows of ${kShareOfHeight * 100} % of the height at least, larger than upright (${uprightWidth} x ${uprightHeight}), every control on the screen`, async () => {
      const { page, context, errors } = await open(width, height);
      await assertFits(page, 'sideways');
      const sideways = await fitted(page);
      const least = (kShareOfHeight * height) / 25;
      assert.ok(sideways.row >= least, `rows of ${sideways.row} px, at least ${least.toFixed(2)} px`);
      // The records and the sound setting, unfolded in place of the keys.
      await page.getByRole('button', { name: /^記録 \d+ 件$/ }).tap();
      await assertFits(page, 'with the records unfolded');
      assert.ok(await page.getByRole('textbox', { name: 'メモ' }).isVisible());
      assert.ok(await page.getByRole('button', { name: 'ベルの音' }).isVisible());
      assert.ok(await page.getByRole('button', { name: '記録をダウンロード' }).isVisible());
      await page.getByRole('button', { name: /^記録 \d+ 件$/ }).tap();
      assert.ok(await web.keyButton(page, '1').isVisible(), 'the keys back');
      await page.setViewportSize({ width: uprightWidth, height: uprightHeight });
      await assertFits(page, 'upright');
      const upright = await fitted(page);
      assert.ok(upright.row < sideways.row, `upright rows of ${upright.row} px, sideways ${sideways.row} px`);
      // Turned back: the upright size would fit too, until the fit follows.
      await page.setViewportSize({ width, height });
      await web.waitFor(page, (size) => window.mcevalProbe.terminal.options.fontSize === size, sideways.fontSize);
      await assertFits(page, 'sideways again');
      assert.deepEqual(await fitted(page), sideways);
      // The end of a run: もう一度始める where 中断 was.
      await web.step(page, '3');
      await assertFits(page, 'once the run has ended');
      assert.ok(await page.getByRole('button', { name: 'もう一度始める' }).isVisible());
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // Larger system text (130 to 150 %) lays a phone's tab out smaller in
  // CSS pixels.
  for (const [width, height] of [
    [560, 260],
    [650, 300],
    [260, 560],
  ]) {
    test(`with larger text (${width} x ${height}): every control on the screen, nothing to scroll`, async () => {
      const { page, context } = await open(width, height);
      await assertFits(page, 'running');
      const fold = page.getByRole('button', { name: /^記録 \d+ 件$/ });
      if (await fold.isVisible()) {
        await fold.tap();
        await assertFits(page, 'with the records unfolded');
        await fold.tap();
      }
      await web.step(page, '3');
      await assertFits(page, 'once the run has ended');
      await context.close();
    });
  }

  // The on-screen keyboard, stood in for: the visual viewport, which the
  // keyboard makes shorter than the layout viewport.
  function keyboardStandIn() {
    const viewport = new EventTarget();
    Object.assign(viewport, { offsetLeft: 0, offsetTop: 0, pageLeft: 0, pageTop: 0, scale: 1 });
    const size = () => {
      viewport.width = document.documentElement.clientWidth;
      viewport.height = document.documentElement.clientHeight - (window.keyboardHeight ?? 0);
    };
    Object.defineProperty(viewport, 'width', { writable: true, value: window.innerWidth });
    Object.defineProperty(viewport, 'height', { writable: true, value: window.innerHeight });
    Object.defineProperty(window, 'visualViewport', { configurable: true, value: viewport });
    window.showKeyboard = (height) => {
      window.keyboardHeight = height;
      size();
      viewport.dispatchEvent(new Event('resize'));
    };
  }

  for (const [what, [width, height], field] of [
    ['the note, sideways', [750, 340], 'note'],
    ['the note, upright', [360, 660], 'note'],
    ["the terminal's own input, upright", [360, 660], 'terminal'],
  ]) {
    test(`the on-screen keyboard open for ${what}: the page stays as it is, and is so once it closes`, async () => {
      const { page, context } = await open(width, height, { initScript: keyboardStandIn });
      const fold = page.getByRole('button', { name: /^記録 \d+ 件$/ });
      if (field === 'note') {
        if (await fold.isVisible()) await fold.tap();
        await page.getByRole('textbox', { name: 'メモ' }).tap();
      } else {
        await page.click('#terminal');
      }
      await assertFits(page, 'before');
      const before = await fitted(page);
      await keyboardTo(page, Math.round(height * 0.55));
      assert.deepEqual(await fitted(page), before, 'not fitted into the strip above the keyboard');
      if (field === 'note') {
        await page.keyboard.type('R1');
        await page.keyboard.press('Enter');
        assert.equal(await page.inputValue('#note'), 'R1');
      } else {
        await page.evaluate(() => document.activeElement.blur());
      }
      await keyboardTo(page, 0);
      assert.deepEqual(await fitted(page), before, 'as it was');
      await assertFits(page, 'after');
      await context.close();
    });
  }
});
