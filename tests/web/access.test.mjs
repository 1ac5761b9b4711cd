// The page for everyone: the keyboard alone, a bell that does not strobe, a
// screen reader, and a browser that cannot run the program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

const kCannotRun = 'このブラウザでは評価を実行できないため、新しい版のブラウザか別のブラウザでお試しください。';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

const freshPage = (file = web.fastPage, options = {}) => web.openSettled(browser, file, options);

const focusedName = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element.getAttribute('aria-label') ?? element.id ?? element.tagName;
  });
const terminalHasFocus = (page) => page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea);

// The flashes and the beeps the page makes, with the times it starts them
// (a flash: its class put on the terminal's frame, whenever the browser
// then draws it), and the colours the frame takes, each as it changes (a
// class of the frame's put on or taken off), however briefly.
function recordBells() {
  window.flashStarts = [];
  window.beepStarts = [];
  window.frameColours = [];
  new MutationObserver(() => {
    const frame = document.getElementById('terminal');
    const colour = frame === null ? null : getComputedStyle(frame).borderTopColor;
    if (colour !== null && colour !== window.frameColours.at(-1)) window.frameColours.push(colour);
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  const add = DOMTokenList.prototype.add;
  DOMTokenList.prototype.add = function addRecorded(...tokens) {
    if (tokens.includes('flash') && this === document.getElementById('terminal')?.classList) {
      window.flashStarts.push(performance.now());
    }
    return add.apply(this, tokens);
  };
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function createOscillator() {
    window.beepStarts.push(performance.now());
    return create.call(this);
  };
}

const mostInOneSecond = (times) =>
  Math.max(0, ...times.map((t) => times.filter((u) => u >= t && u - t <= 1000).length));

describe('access', () => {
  test('Tab reaches the program; Escape and then Tab leaves the terminal, as the page says', async () => {
    const { page, context } = await freshPage();
    await page.keyboard.press('Tab');
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['\t'])[1]), [], 'a wrong key');
    assert.ok(await terminalHasFocus(page), 'Tab stays in the terminal');
    const hint = page.locator('#keyboard-hint');
    assert.ok(await hint.isVisible());
    assert.match(await hint.textContent(), /Esc キーに続けて Tab キー/);
    await web.pressTogether(page, ['Escape', 'Tab']);
    assert.equal(await focusedName(page), '「1」を送る');
    await page.keyboard.press('Shift+Tab');
    assert.ok(await terminalHasFocus(page));
    await web.pressTogether(page, ['Escape', 'Shift+Tab']);
    assert.equal(await terminalHasFocus(page), false, 'Shift-Tab after Escape leaves it too');
    await context.close();
  });

  test('at the end the restart control has the focus, and every control shows a focus ring', async () => {
    const { page, context } = await freshPage();
    await web.step(page, '3');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'restart');
    await page.evaluate(() => window.mcevalProbe.terminal.focus());
    const names = [];
    for (;;) {
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const element = document.activeElement;
        if (!['BUTTON', 'INPUT'].includes(element.tagName)) return null;
        const style = getComputedStyle(element);
        return {
          name: element.getAttribute('aria-label') ?? element.id,
          style: style.outlineStyle,
          width: parseFloat(style.outlineWidth),
        };
      });
      if (ring === null || names.includes(ring.name)) break;
      names.push(ring.name);
      assert.ok(ring.style !== 'none' && ring.width >= 2, `${ring.name}: ${ring.style} ${ring.width}`);
    }
    // The controls on show: a hint that is hidden has its button hidden too.
    const controls = await page.locator('button:enabled:visible, input:enabled:visible').count();
    assert.equal(names.length, controls, names.join());
    await context.close();
  });

  test("under reduced motion a bell changes the frame's colour and flashes nothing", async () => {
    const { page, context } = await freshPage(web.fastPage, {
      initScript: recordBells,
      contextOptions: { reducedMotion: 'reduce' },
    });
    const calm = await page.evaluate(() => getComputedStyle(document.getElementById('terminal')).borderTopColor);
    const seenBefore = await page.evaluate(() => window.frameColours.length);
    await web.step(page, 'x');
    // Another colour for a moment, and the calm one again.
    await web.waitFor(
      page,
      ([colour, from]) => window.frameColours.length >= from + 2 && window.frameColours.at(-1) === colour,
      [calm, seenBefore],
    );
    const seen = (await page.evaluate(() => window.frameColours)).slice(seenBefore);
    assert.ok(seen.length >= 2 && seen[0] !== calm, `the frame's colours: ${seen.join(', ')}`);
    assert.deepEqual(await page.evaluate(() => window.flashStarts), []);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('terminal')).filter), 'none');
    await context.close();
  });

  test('fifty bells in a second give at most three flashes and three beeps in any second', async () => {
    const { page, context } = await freshPage(web.fastPage, { initScript: recordBells });
    await web.step(page, 'x');
    await page.evaluate(() => window.mcevalProbe.terminal.paste('x'.repeat(49)));
    await web.settled(page);
    assert.equal((await web.screen(page)).bells, 50);
    // The last bells, held back, ring once the second is over: a flash and
    // a beep a second or more after the first.
    await web.waitFor(page, () =>
      [window.flashStarts, window.beepStarts].every((times) => times.some((at) => at - times[0] >= 1000)),
    );
    const { flashes, beeps } = await page.evaluate(() => ({ flashes: window.flashStarts, beeps: window.beepStarts }));
    assert.ok(mostInOneSecond(flashes) <= 3, `flashes at ${flashes}`);
    assert.ok(mostInOneSecond(beeps) <= 3, `beeps at ${beeps}`);
    assert.ok(beeps.length >= 2);
    await context.close();
  });

  test('the sound can be turned off, and stays off on the next visit', async () => {
    const { page, context } = await freshPage(web.fastPage, { initScript: recordBells });
    const sound = page.getByRole('button', { name: 'ベルの音', exact: true });
    assert.equal(await sound.getAttribute('aria-pressed'), 'true');
    await sound.click();
    assert.equal(await sound.getAttribute('aria-pressed'), 'false');
    assert.ok(await terminalHasFocus(page));
    await web.step(page, 'x');
    // What the button says in the first frame that draws it: already the
    // setting kept.
    await page.addInitScript(() => {
      const look = () => {
        const state = document.getElementById('sound-state');
        if (state === null) requestAnimationFrame(look);
        else window.soundInFirstFrame = state.textContent;
      };
      requestAnimationFrame(look);
    });
    await page.reload();
    await web.settled(page);
    assert.equal(await sound.getAttribute('aria-pressed'), 'false');
    await web.waitFor(page, () => window.soundInFirstFrame !== undefined);
    assert.equal(await page.evaluate(() => window.soundInFirstFrame), '：切');
    await web.step(page, 'x');
    await web.waitFor(page, () => window.flashStarts.length >= 1);
    assert.deepEqual(await page.evaluate(() => window.beepStarts), []);
    await sound.click();
    await web.step(page, 'x');
    await web.waitFor(page, () => window.beepStarts.length >= 1);
    await context.close();
  });

  test("the accessibility tree holds the screens' text and every control's Japanese name", async () => {
    const { page, context } = await freshPage();
    const cdp = await context.newCDPSession(page);
    const tree = async () => {
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      return nodes.filter((node) => !node.ignored);
    };
    const texts = async () =>
      (await tree()).map((node) => `${node.name?.value ?? ''} ${node.value?.value ?? ''}`).join('\n');
    // The screen is read out once the terminal has drawn it.
    const readOut = (text) =>
      web.waitFor(page, (expected) => document.getElementById('screen-text').textContent.includes(expected), text);
    await readOut('番号(半角小文字)を入力');
    assert.match(await texts(), /ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験/);
    assert.match(await texts(), /番号\(半角小文字\)を入力/);
    await web.step(page, '2');
    const question = web.rowText(web.terminalScreens(['2'])[1], 8).trim();
    await readOut(question);
    assert.ok((await texts()).includes(question), question);

    const controls = (await tree()).filter((node) => ['button', 'textbox'].includes(node.role?.value));
    const names = controls.map((node) => node.name?.value ?? '');
    for (const name of names) assert.match(name, /[\u3040-\u30ff\u4e00-\u9fff]/, `${name}: a Japanese name`);
    for (const expected of [
      '評価プログラムへのキー入力',
      '「1」を送る',
      '「2」を送る',
      '「3」を送る',
      '「0」を送る',
      '「n」を送る',
      '「m」を送る',
      'Enter キー（改行）を送る',
      'もう一度始める',
      'ベルの音',
    ]) {
      assert.ok(names.includes(expected), `${expected} among ${names.join(', ')}`);
    }
    await context.close();
  });

  // A screen is read out in the frame after it is shown whole; should the
  // program have gone on by then (keys typed at once), what it is typing is
  // not read out half-made. The page's frames are held while a question is
  // answered, and let go while the next is being typed.
  test('a screen reader is read whole screens only, never one being typed', async () => {
    const { page, context } = await web.openPage(browser, web.shippedPage, {
      initScript: [
        web.holdableFrames,
        () => {
          window.readOut = [];
          new MutationObserver(() => {
            const region = document.getElementById('screen-text');
            const probe = window.mcevalProbe;
            if (region === null || region.textContent === (window.readOut.at(-1)?.text ?? '')) return;
            const whole = probe.pendingWrites === 0 && (probe.waitingForKey || probe.state === 'ended');
            window.readOut.push({ text: region.textContent, whole });
          }).observe(document, { subtree: true, childList: true, characterData: true });
        },
      ],
    });
    // Polled by time, since the page's frames are held in between.
    const until = (predicate) => page.waitForFunction(predicate, null, { timeout: web.kDeadline, polling: 20 });
    await web.settled(page);
    await until(() => window.readOut.length === 1);
    await page.evaluate(() => {
      window.heldFrames = [];
    });
    await page.keyboard.press('2');
    await until(() => window.mcevalProbe.waitingForKey && window.mcevalProbe.pendingWrites === 0);
    await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await until(() => !window.mcevalProbe.waitingForKey);
    await page.evaluate(() => window.letFramesGo());
    await web.settled(page);
    const question = web.rowText(web.terminalScreens(['2', '1', '\r'])[3], 8).trim();
    await until(() => window.readOut.length >= 2);
    await web.waitFor(page, (text) => window.readOut.at(-1).text.includes(text), question);
    const readOut = await page.evaluate(() => window.readOut);
    assert.deepEqual(
      readOut.filter(({ whole }) => !whole).map(({ text }) => text),
      [],
      'read out while not whole',
    );
    await context.close();
  });

  const cannotRun = [
    [
      'without WebAssembly',
      () => {
        delete window.WebAssembly;
      },
    ],
    [
      "without the browser's inflater for the WebAssembly the page holds compressed",
      () => {
        delete window.DecompressionStream;
      },
    ],
    [
      'when the program cannot be compiled',
      () => {
        const refuse = () => Promise.reject(new WebAssembly.CompileError('refused'));
        WebAssembly.Module = function Module() {
          throw new WebAssembly.CompileError('refused');
        };
        WebAssembly.instantiate = refuse;
        WebAssembly.compile = refuse;
        WebAssembly.instantiateStreaming = refuse;
      },
    ],
  ];
  for (const [name, initScript] of cannotRun) {
    test(`${name}, one plain sentence where the terminal would be, no restart and no key to press`, async () => {
      const { page, context, errors } = await web.openPage(browser, web.fastPage, { initScript });
      await web.waitFor(page, () => window.mcevalProbe?.state === 'failed');
      assert.deepEqual(errors, [], 'nothing left uncaught');
      const sentence = page.getByRole('alert');
      assert.equal(await sentence.textContent(), kCannotRun);
      assert.equal(await page.locator('#restart').isVisible(), false);
      // In the terminal's place, at the top, in the page's normal size; no
      // terminal and so no cursor; no touch key or control that takes keys
      // for the program.
      const place = await page.evaluate(() => {
        const box = document.getElementById('cannot-run').getBoundingClientRect();
        const controls = document.getElementById('controls').getBoundingClientRect();
        return {
          top: box.top < controls.top,
          fontSize: parseFloat(getComputedStyle(document.getElementById('cannot-run')).fontSize),
        };
      });
      assert.deepEqual(place, { top: true, fontSize: 18 });
      assert.equal(await page.locator('#terminal').isVisible(), false, 'no terminal, no cursor');
      assert.equal(await page.locator('#keys button:enabled, #stop:enabled').count(), 0, 'no key to press');
      assert.equal(await page.locator('#keyboard-hint').isVisible(), false, 'no terminal to leave');
      const shown = await page.evaluate(() => document.body.innerText);
      assert.doesNotMatch(shown, /ASSERTIONS|Aborted|Error|WebAssembly/);
      await context.close();
    });
  }

  test('with JavaScript off, the same plain message and no controls', async () => {
    const { page, context } = await web.openPage(browser, web.fastPage, {
      contextOptions: { javaScriptEnabled: false },
    });
    const text = await page.locator('body').innerText();
    assert.match(text, /このブラウザでは評価を実行できないため/);
    assert.equal(await page.locator('#restart').isVisible(), false);
    assert.equal(await page.locator('#keys').isVisible(), false);
    await context.close();
  });
});
