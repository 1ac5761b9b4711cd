// The page's records: kept in the browser with the note, downloaded as the
// terminal program's CSV, kept over a reload, deleted after asking once; and
// where storage fails, one message and the evaluation as always.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

// 2026-12-20T14:05:31+09:00, in a time zone nine hours east.
const kMoment = Date.UTC(2026, 11, 20, 5, 5, 31);
const kStamp = '2026-12-20T14:05:31+09:00';
const kTyre = 'タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。';
const kAllYes = 'ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの';
const kAllClear = '今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。';

const fixClock = (page) =>
  page.evaluate((moment) => {
    window.mcevalProbe.records.now = () => new Date(moment);
  }, kMoment);

async function openRecordingPage(initScript, options = {}) {
  const context = await browser.newContext({ timezoneId: 'Asia/Tokyo', acceptDownloads: true, ...options });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(pathToFileURL(web.fastPage).href);
  await web.settled(page);
  await fixClock(page);
  return { page, context, errors };
}

async function evaluate(page, answers) {
  await web.step(page, `2${answers.split('').join('\r')}`);
  const shown = await web.screen(page);
  await web.step(page, 'm');
  return shown;
}

const count = (page) => page.locator('#record-count').textContent();

async function download(page) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download-records')]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

const record = (note, code, advice) => `${kStamp},${note},${code.split('').join(',')},${code},${advice}\r\n`;

describe('records', () => {
  test('three evaluations download as the CSV, a reload keeps them, deleting asks and empties them', async () => {
    const { page, context, errors } = await openRecordingPage();
    await page.fill('#note', 'R1, "cold" タイヤ');
    await page.press('#note', 'Enter');
    assert.equal(
      await page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea),
      true,
      'the terminal has the focus back',
    );
    for (const answers of ['10110', '11111', '00000']) await evaluate(page, answers);
    assert.equal(await count(page), '記録 3 件');
    const note = '"R1, ""cold"" タイヤ"';
    const expected =
      '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n' +
      record(note, '10110', kTyre) +
      record(note, '11111', kAllYes) +
      record(note, '00000', kAllClear);
    const first = await download(page);
    assert.equal(first.name, 'mceval-records-20261220.csv');
    assert.deepEqual(first.bytes, Buffer.from(expected, 'utf8'));

    await page.reload();
    await web.settled(page);
    await fixClock(page);
    assert.equal(await count(page), '記録 3 件');
    assert.equal(await page.inputValue('#note'), 'R1, "cold" タイヤ', 'the note is kept until changed');
    assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'));

    const asked = [];
    page.once('dialog', (dialog) => {
      asked.push(dialog.message());
      dialog.dismiss();
    });
    await page.click('#delete-records');
    await web.waitFor(page, () => true);
    assert.equal(asked.length, 1);
    assert.equal(await count(page), '記録 3 件', 'kept when the question is declined');
    page.once('dialog', (dialog) => {
      asked.push(dialog.message());
      dialog.accept();
    });
    await page.click('#delete-records');
    await web.waitFor(page, () => document.getElementById('record-count').textContent === '記録 0 件');
    assert.equal(asked.length, 2);
    assert.equal(await page.evaluate(() => localStorage.getItem('mceval-records')), null);
    await page.reload();
    await web.settled(page);
    assert.equal(await count(page), '記録 0 件');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('typing in the note field reaches the field, not the program', async () => {
    const { page, context } = await openRecordingPage();
    const before = await web.screen(page);
    await page.click('#note');
    await page.keyboard.type('2 m 3');
    await page.keyboard.press('Escape');
    await web.settled(page);
    assert.equal(await page.inputValue('#note'), '2 m 3');
    assert.deepEqual(await web.screen(page), before, 'the menu still waits, untouched');
    assert.equal(await page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea), true);
    await evaluate(page, '10110');
    assert.equal(await count(page), '記録 1 件');
    await context.close();
  });

  test("the empty note field shows its placeholder in the page's font; a note is typed in the system's", async () => {
    const { page, context } = await openRecordingPage();
    const fontOf = (selector) => page.evaluate((s) => getComputedStyle(document.querySelector(s)).fontFamily, selector);
    const pageFont = await fontOf('#record-count');
    assert.equal(await fontOf('#note'), pageFont, 'the placeholder, like the labels beside it');
    await page.fill('#note', 'ライダー Ａ');
    assert.notEqual(await fontOf('#note'), pageFont, 'a note may hold any character');
    await context.close();
  });

  test('with storage failing: one message, and the evaluation works as always', async () => {
    const { page, context, errors } = await openRecordingPage(() => {
      const refuse = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
      Storage.prototype.getItem = refuse;
      Storage.prototype.setItem = refuse;
      Storage.prototype.removeItem = refuse;
    });
    const shown = await evaluate(page, '10110');
    assert.ok(web.describe(shown).includes(kTyre.slice(0, 10)), web.describe(shown));
    await evaluate(page, '11111');
    const message = page.locator('#records-message');
    assert.equal(await message.textContent(), 'この環境では記録を保存できません。評価はこのまま続けられます。');
    assert.equal(await page.locator('[role=status]:not(:empty)').count(), 1, 'said once');
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'running');
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A phone in landscape and a tablet in portrait, as the page's own layout tests have them.
  test('the record controls fit a phone and a tablet, and are named for assistive technology', async () => {
    const { page, context } = await openRecordingPage();
    for (const [width, height] of [
      [844, 390],
      [768, 1024],
    ]) {
      await page.setViewportSize({ width, height });
      await web.waitFor(
        page,
        ([w, h]) => {
          const records = document.getElementById('records').getBoundingClientRect();
          const controls = document.getElementById('controls').getBoundingClientRect();
          const box = document.getElementById('terminal').getBoundingClientRect();
          // The controls stand below the terminal or, held sideways, beside it.
          return (
            window.innerWidth === w &&
            records.left >= 0 &&
            records.right <= w &&
            controls.bottom <= h &&
            (box.bottom <= controls.top || box.right <= controls.left)
          );
        },
        [width, height],
      );
      assert.deepEqual(
        await page.evaluate(() => [window.mcevalProbe.terminal.cols, window.mcevalProbe.terminal.rows]),
        [80, 25],
      );
    }
    await evaluate(page, '10110');
    const tree = await page.locator('#records').ariaSnapshot();
    for (const line of [
      '- group "記録"',
      '- textbox "メモ"',
      '記録 1 件',
      '- button "記録をダウンロード"',
      '- button "記録を削除"',
    ]) {
      assert.ok(tree.includes(line), `${line} in\n${tree}`);
    }
    await context.close();
  });

  test('a note edited by touch is left on Enter without opening the soft keyboard for the terminal', async () => {
    const { page, context } = await openRecordingPage(null, { hasTouch: true });
    await page.tap('#note');
    await page.keyboard.type('R2');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    assert.equal(await page.evaluate(() => localStorage.getItem('mceval-note')), 'R2');
    for (const key of ['2', '1', '\r', '0', '\r', '1', '\r', '1', '\r', '0']) await web.keyButton(page, key).tap();
    await web.settled(page);
    assert.equal(await count(page), '記録 1 件');
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('mceval-records'))[0].note), 'R2');
    await context.close();
  });
});
