// The keyboard around the program: the way out of the terminal (Escape and
// then Tab) at every prompt, which hands the program no key, and Escape
// alone, which still reaches it; a key held down on one of the page's
// controls, which is one press there and nothing for the program.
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

const terminalHasFocus = (page) => page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea);
const probe = (page) =>
  page.evaluate(() => {
    const { state, bells, queuedKeys, escapeHeld, runs } = window.mcevalProbe;
    return { state, bells, queuedKeys, escapeHeld, runs };
  });

// Every prompt of a run, by the keys that lead to it, and the key that
// goes on from it.
const kPrompts = [
  ['the menu', [], '1', 'Tab'],
  ['the table', ['1'], 'n', 'Shift+Tab'],
  ['a question', ['2'], '1', 'Tab'],
  ['the next-question screen', ['2', '1'], '\r', 'Shift+Tab'],
  ['the last question', ['2', '1', '\r', '0', '\r', '1', '\r', '1', '\r'], '0', 'Tab'],
  ['the return prompt', ['2', '1', '\r', '0', '\r', '1', '\r', '1', '\r', '0'], 'm', 'Shift+Tab'],
];

describe('keyboard', () => {
  for (const [prompt, keys, next, tab] of kPrompts) {
    test(`at ${prompt}, Escape and ${tab} leave the terminal with no key for the program; coming back finds the run where it was`, async () => {
      const { page, context, errors } = await web.openSettled(browser);
      for (const key of keys) await web.step(page, key);
      const before = await web.screen(page);
      await web.pressTogether(page, ['Escape', tab]);
      assert.equal(await terminalHasFocus(page), false, 'the focus is out');
      assert.deepEqual(await probe(page), {
        state: 'running',
        bells: before.bells,
        queuedKeys: 0,
        escapeHeld: false,
        runs: 1,
      });
      assert.deepEqual(web.differences(await web.screen(page), before), [], 'the screen as it was');
      // Back by a click; the key that goes on finds the prompt as it was.
      await page.click('#terminal');
      assert.ok(await terminalHasFocus(page));
      const expected = web.terminalScreens([...keys, next]).at(-1);
      assert.deepEqual(web.differences(await web.step(page, next), expected), [], `${next} after coming back`);
      assert.equal((await web.screen(page)).bells, expected.bells, 'no bell of a key the program should not have had');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('Escape alone reaches the program once no Tab has followed, after the hold', async () => {
    const { page, context } = await web.openSettled(browser, web.fastPage, {
      initScript: () => {
        window.addEventListener('keydown', (event) => {
          if (event.key === 'Escape') window.escapeAt = performance.now();
        });
      },
    });
    await page.evaluate(() => {
      window.mcevalProbe.terminal.onBell(() => {
        window.bellAt ??= performance.now();
      });
    });
    await page.keyboard.press('Escape');
    await web.waitFor(page, () => window.bellAt !== undefined);
    await web.settled(page);
    assert.deepEqual(
      web.differences(await web.screen(page), web.terminalScreens(['\x1b'])[1]),
      [],
      'a wrong key at the menu',
    );
    const waited = await page.evaluate(() => window.bellAt - window.escapeAt);
    assert.ok(waited >= 450, `Escape reached the program ${waited} ms after it was pressed: no time for a Tab`);
    assert.ok(await terminalHasFocus(page));
    // At the next-question screen it ends the run, as any key but Enter does.
    await web.step(page, '2');
    await web.step(page, '1');
    await page.keyboard.press('Escape');
    await web.waitFor(page, () => window.mcevalProbe.state === 'ended');
    await context.close();
  });

  test('a key typed after Escape follows it to the program, in order', async () => {
    const { page, context } = await web.openSettled(browser);
    await web.step(page, '2');
    // Escape and then 1 at a question: the Escape is the wrong key, which
    // leads to the return prompt; the 1 is then a key at that prompt.
    await page.keyboard.press('Escape');
    await web.step(page, '1');
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['2', '\x1b', '1']).at(-1)), []);
    await context.close();
  });

  // Enter held on a control that gives the terminal the focus: the
  // browser repeats the key, first on the control, then in the terminal.
  const holdEnter = async (page) => {
    for (let i = 0; i < 6; ++i) await page.keyboard.down('Enter');
    await page.keyboard.up('Enter');
  };

  test('Enter held on もう一度始める starts one run and types nothing into it', async () => {
    const { page, context } = await web.openSettled(browser);
    await web.step(page, '3');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'restart');
    await holdEnter(page);
    await web.settled(page);
    const menu = web.terminalScreens([])[0];
    assert.deepEqual(web.differences(await web.screen(page), menu), [], 'the menu, with no key taken');
    assert.equal((await web.screen(page)).bells, 0);
    assert.equal((await probe(page)).runs, 2, 'one press');
    await context.close();
  });

  test('Enter held on a touch key sends its key once', async () => {
    const { page, context } = await web.openSettled(browser);
    await web.keyButton(page, '1').focus();
    await holdEnter(page);
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['1'])[1]), []);
    assert.equal((await web.screen(page)).bells, 0);
    // A key held in the terminal itself still repeats there.
    await page.keyboard.down('x');
    await page.keyboard.down('x');
    await page.keyboard.up('x');
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['1', 'xx']).at(-1)), []);
    await context.close();
  });
});
