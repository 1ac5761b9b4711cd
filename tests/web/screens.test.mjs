// The page shows what the terminal shows: every screen of the dialogue, read
// back from xterm.js and held cell by cell against the terminal version's
// screen for the same keys.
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

const freshPage = () => web.openSettled(browser);

function assertSame(shown, expected, what) {
  assert.deepEqual(web.differences(shown, expected), [], `${what}\n${web.describe(shown)}`);
  assert.equal(shown.bells, expected.bells, `${what}: bells`);
}

// Keys step by step: each screen the page shows on the way must be the
// terminal's.
async function walk(page, steps, what) {
  const expected = web.terminalScreens(steps);
  assertSame(await web.screen(page), expected[0], `${what}, before any key`);
  const shown = [];
  for (let i = 0; i < steps.length; ++i) {
    shown.push(await web.step(page, steps[i]));
    assertSame(shown[i], expected[i + 1], `${what}, after ${JSON.stringify(steps.slice(0, i + 1))}`);
  }
  return shown;
}

const kAnswerSteps = (answers) => ['2', ...[...answers].flatMap((a, i) => (i < 4 ? [a, '\r'] : [a]))];

describe('screens', () => {
  test('the opening menu, a wrong key, a full-width digit, keys without a code page 932 form', async () => {
    const { page, context } = await freshPage();
    const [wrong, fullWidth, arrow, functionKey, noForm] = await walk(
      page,
      ['x', '１', '\x1b[A', '\x1bOP', 'é'],
      'menu',
    );
    // An arrow key, a function key, a character code page 932 lacks: one
    // key each, which no prompt takes.
    for (const [shown, bells] of [
      [arrow, 4],
      [functionKey, 5],
      [noForm, 6],
    ]) {
      assert.equal(shown.bells, bells);
      assert.deepEqual(shown.cells[19][32], ['?', 1, 3, -1]);
    }
    assert.equal(web.rowText(wrong, 20), '         番号(半角小文字)を入力 x');
    assert.equal(wrong.bells, 1);
    // The full-width digit is two keys, 130 and 80, neither a menu digit:
    // two beeps, and the prompt again after each; the second key's echo
    // stands alone as "P".
    assert.equal(fullWidth.bells, 3);
    assert.deepEqual(fullWidth.cells[19][32], ['P', 1, 3, -1]);
    const menu = web.terminalScreens([])[0];
    assert.deepEqual(menu.cells[1][17], ['Ｍ', 2, -1, -1]);
    assert.deepEqual(menu.cursor, [20, 33]);
    await context.close();
  });

  test('the table screen, back to the menu, and on to the questions', async () => {
    const { page, context } = await freshPage();
    const [table, , , questions] = await walk(page, ['1', 'x', '1', 'n'], 'table');
    // Marks two cells wide at their columns, on the symptom rows.
    const columns = [15, 25, 35, 43, 51, 59];
    const marks = columns.map((c) => table.cells[7][c - 1][0]).join('');
    assert.equal(marks, '－－ＯＯ－－');
    for (const c of columns) assert.equal(table.cells[7][c - 1][1], 2);
    assert.equal(web.rowText(table, 23), 'nとｷｰｲﾝ');
    assert.equal(table.cells[22][0][2], 3, 'the prompt is yellow');
    // Half-width katakana take one cell each.
    assert.deepEqual(table.cells[22][3], ['ｷ', 1, 3, -1]);
    assert.ok(web.rowText(questions, 8).startsWith('    １．'));
    await context.close();
  });

  test('every question, the next-question prompt and the advice', async () => {
    const { page, context } = await freshPage();
    const shown = await walk(page, kAnswerSteps('10101'), 'questions');
    for (const i of [1, 3, 5, 7, 9]) {
      assert.equal(shown[i - 1].cells[7][4][2], 2, `question ${(i + 1) / 2} is green`);
      assert.deepEqual(shown[i - 1].cursor, [12, 71]);
    }
    const nextQuestion = shown[1].cells.map((_, r) => web.rowText(shown[1], r + 1));
    assert.ok(
      nextQuestion.some((row) => row.includes('次の質問．ﾘﾀｰﾝ･ｷｰ入力')),
      nextQuestion.join('\n'),
    );
    assert.ok(web.rowText(shown[9], 24).endsWith('メニューに戻ります。'));
    await context.close();
  });

  test('the return prompt again on another key, and "m" back to the menu', async () => {
    const { page, context } = await freshPage();
    const shown = await walk(page, [...kAnswerSteps('00000'), 'x', 'm'], 'return prompt');
    assert.equal(web.rowText(shown.at(-1), 20), '         番号(半角小文字)を入力');
    await context.close();
  });

  test('the farewell ends the run; keys do nothing more', async () => {
    const { page, context } = await freshPage();
    const [farewell] = await walk(page, ['3'], 'farewell');
    assert.equal(web.rowText(farewell, 10), '         ＭＳ－ＤＯＳに戻ります。');
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'ended');
    // Into the terminal, which the end left for the restart control.
    await page.evaluate(() => window.mcevalProbe.terminal.focus());
    await web.typeKeys(page, '2\r');
    assert.deepEqual(web.differences(await web.screen(page), farewell), []);
    assert.equal(await page.evaluate(() => window.mcevalProbe.pendingWrites), 0);
    await context.close();
  });

  test('a key other than Enter at the next-question screen ends the run as it stands', async () => {
    const { page, context } = await freshPage();
    const [, , ended] = await walk(page, ['2', '1', 'x'], 'next question');
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'ended');
    await page.evaluate(() => window.mcevalProbe.terminal.focus());
    await web.typeKeys(page, '\r');
    assert.deepEqual(web.differences(await web.screen(page), ended), [], 'Enter comes too late');
    await context.close();
  });

  test('the end, and starting again: a fresh run like a new program', async () => {
    const { page, context } = await freshPage();
    await web.step(page, '2');
    await web.step(page, '\x03');
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'ended');
    await page.click('#restart');
    await web.settled(page);
    assertSame(await web.screen(page), web.terminalScreens([])[0], 'after starting again');
    assert.equal(await page.evaluate(() => window.mcevalProbe.runs), 2);
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'running');
    assert.ok(
      await page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea),
      'typing reaches the program again',
    );
    await walk(page, ['1', 'n'], 'second run');
    await context.close();
  });

  // Every combination of the five answers, each one rule's advice screen.
  test('all 32 rules', async () => {
    const { page, context } = await freshPage();
    for (let code = 0; code < 32; ++code) {
      const answers = [...code.toString(2).padStart(5, '0')].join('');
      const [, expected] = web.terminalScreens([kAnswerSteps(answers).join('')]);
      let shown;
      for (const keys of kAnswerSteps(answers)) shown = await web.step(page, keys);
      assert.deepEqual(web.differences(shown, expected), [], `answers ${answers}\n${web.describe(shown)}`);
      await web.step(page, 'm');
    }
    await context.close();
  });
});
