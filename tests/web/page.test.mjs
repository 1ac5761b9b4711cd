// What the page adds around the program: the break key, copying, the touch
// keys, the bell, the fit to the window, and that it needs nothing but itself.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

const freshPage = (file = web.fastPage, options = {}) => web.openSettled(browser, file, options);

const state = (page) => page.evaluate(() => window.mcevalProbe.state);
const terminalHasFocus = (page) => page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea);

// The menu, once the program waits at it, and "2" on to the first
// question, with nothing left uncaught.
async function showsTheMenuAndRuns(page, errors) {
  await web.settled(page);
  assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens([])[0]), []);
  await web.step(page, '2');
  assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['2'])[1]), []);
  assert.deepEqual(errors, []);
}

describe('page', () => {
  test('the break key in the middle of typed-out text ends the run at once', async () => {
    const { page, context } = await freshPage(web.shippedPage);
    // The break comes from the page's own input path as soon as the question
    // is partly typed out: a state, not a moment.
    await page.evaluate(() => {
      const { terminal } = window.mcevalProbe;
      const row8 = () => terminal.buffer.active.getLine(7).translateToString(true).trim();
      const watch = terminal.onWriteParsed(() => {
        if (row8().length >= 6) {
          watch.dispose();
          window.brokenAt = row8();
          terminal.input('\x03', true);
        }
      });
    });
    await web.typeKeys(page, '2');
    await web.settled(page);
    assert.equal(await state(page), 'ended');
    const shown = await web.screen(page);
    const full = web.rowText(web.terminalScreens(['2'])[1], 8).trim();
    const partial = web.rowText(shown, 8).trim();
    assert.equal(partial, await page.evaluate(() => window.brokenAt), 'nothing more was written');
    assert.ok(full.startsWith(partial) && partial.length < full.length, `${partial} of ${full}`);
    assert.equal(web.rowText(shown, 12), '', 'the instructions never came');
    await context.close();
  });

  test('Ctrl-C is the break key without a selection, and copies with one', async () => {
    const { page, context } = await freshPage();
    await page.evaluate(() => {
      window.copied = [];
      document.addEventListener('copy', (event) => window.copied.push(event.clipboardData.getData('text/plain')));
      window.mcevalProbe.terminal.select(17, 1, 10);
    });
    await page.keyboard.press('Control+c');
    await web.waitFor(page, () => window.copied.length === 1);
    assert.deepEqual(await page.evaluate(() => window.copied), ['ＭＯＴＯＲ']);
    await web.step(page, 'x');
    assert.equal(await state(page), 'running');
    assert.equal((await web.screen(page)).bells, 1, 'the program still takes keys');
    await page.evaluate(() => window.mcevalProbe.terminal.clearSelection());
    await page.keyboard.press('Control+c');
    await web.settled(page);
    assert.equal(await state(page), 'ended');
    await context.close();
  });

  test('the touch keys alone do a whole evaluation, and the terminal keeps the focus', async () => {
    const { page, context } = await freshPage();
    const presses = ['2', '1', '\r', '0', '\r', '1', '\r', '1', '\r', '0'];
    const expected = web.terminalScreens(presses);
    for (let i = 0; i < presses.length; ++i) {
      await web.keyButton(page, presses[i]).click();
      await web.settled(page);
      assert.deepEqual(web.differences(await web.screen(page), expected[i + 1]), [], `button ${i + 1}`);
      assert.ok(await terminalHasFocus(page), `focus after button ${i + 1}`);
    }
    await web.keyButton(page, 'm').click();
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), expected[0]), [], 'back at the menu');
    await web.keyButton(page, '3').click();
    await web.settled(page);
    assert.equal(await state(page), 'ended');
    await context.close();
  });

  test('a key button used from the keyboard hands the focus back to the terminal', async () => {
    const { page, context } = await freshPage();
    const button = web.keyButton(page, '1');
    await button.focus();
    await button.press('Space');
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['1'])[1]), []);
    assert.ok(await terminalHasFocus(page));
    await context.close();
  });

  test('a touch on a key does not open the soft keyboard: the input field is not focused by it', async () => {
    const opened = await web.openPage(browser, web.fastPage, { hasTouch: true });
    const { page, context } = opened;
    await web.settled(page);
    await page.evaluate(() => document.activeElement.blur());
    await web.keyButton(page, '2').tap();
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['2'])[1]), []);
    assert.equal(await terminalHasFocus(page), false);
    await context.close();
  });

  test('bells beep once the user has pressed a key, and flash the terminal', async () => {
    const { page, context } = await freshPage();
    await page.evaluate(() => {
      window.flashes = 0;
      new MutationObserver(() => {
        if (document.getElementById('terminal').classList.contains('flash')) window.flashes += 1;
      }).observe(document.getElementById('terminal'), { attributes: true, attributeFilter: ['class'] });
    });
    const keys = ['x', '2', '1', '\r', '0'];
    for (const key of keys) await web.step(page, key);
    const bells = web.terminalScreens([keys.join('')])[1].bells;
    assert.ok(bells >= 4);
    const { beeps, bells: met } = await page.evaluate(() => window.mcevalProbe);
    assert.equal(met, bells);
    // Bells closer than three in a second are rung as one, later.
    assert.ok(beeps <= bells, `${beeps} beeps for ${bells} bells`);
    await web.waitFor(page, () => window.mcevalProbe.beeps >= 3);
    await web.waitFor(page, (n) => window.flashes >= 1 && window.flashes <= n, bells);
    await context.close();
  });

  // The program starts from the module compiled once the first screen is
  // shown: at once where the module and its instance can be made there and
  // then, else once the browser has made them.
  const startingWays = [
    [
      'a browser that makes no instance at once',
      () => {
        WebAssembly.Instance = function Instance() {
          throw new RangeError('not on this thread');
        };
      },
    ],
    ['a module still compiling when the terminal opens', web.heldCompile],
  ];
  for (const [name, initScript] of startingWays) {
    test(`${name} still shows the menu and runs`, async () => {
      const { page, context, errors } = await web.openPage(browser, web.fastPage, { initScript });
      await web.waitFor(page, () => window.mcevalProbe?.state === 'running');
      // A held compile is released once the page has asked for it.
      if (initScript === web.heldCompile) await web.waitFor(page, () => typeof window.releaseCompile === 'function');
      await page.evaluate(() => window.releaseCompile?.());
      await showsTheMenuAndRuns(page, errors);
      await context.close();
    });
  }

  // The page's first frame shows the program's first screen as the page was
  // built with it, before the program has been compiled or started; the
  // program then takes over the screen it finds, and draws its own first
  // screen only where it differs.
  test('the first screen is shown before the program is compiled, and not drawn again by it', async () => {
    const { page, context, errors } = await web.openPage(browser, web.fastPage, {
      initScript: [web.heldCompile, web.recordedTerminal],
    });
    await web.waitFor(page, () => typeof window.releaseCompile === 'function');
    await web.waitFor(page, () => window.mcevalProbe.pendingWrites === 0);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const menu = web.terminalScreens([])[0];
    assert.deepEqual(web.differences(await web.screen(page), menu), [], 'shown while the program is compiled');
    assert.equal(await page.evaluate(() => window.mcevalProbe.waitingForKey), false);
    // Typed before the program runs: kept for it.
    await page.evaluate(() => window.mcevalProbe.terminal.input('2', true));
    await page.evaluate(() => window.releaseCompile());
    await web.waitFor(page, () => window.mcevalProbe.pauses > 0);
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['2'])[1]), []);
    const written = await page.evaluate(() => window.written.map(({ bytes }) => bytes));
    const opening = [
      ...Buffer.from(await page.evaluate(() => document.getElementById('mceval-first-screen').textContent), 'base64'),
    ];
    assert.deepEqual(written[0], opening, 'the first screen first');
    assert.notDeepEqual(written[1], opening, 'and not again');
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A tab in the background draws no frame: the program starts all the same.
  test('a page that draws no frame still starts the program', async () => {
    const { page, context, errors } = await web.openPage(browser, web.fastPage, {
      initScript: [
        web.holdableFrames,
        () => {
          window.heldFrames = [];
        },
      ],
    });
    // Polled by time, since the page's frames are held.
    await page.waitForFunction(() => window.mcevalProbe?.waitingForKey === true, null, {
      timeout: web.kDeadline,
      polling: 20,
    });
    await page.evaluate(() => window.letFramesGo());
    await showsTheMenuAndRuns(page, errors);
    await context.close();
  });

  // The shipped fast page with a change made to its HTML, opened from a
  // scratch folder.
  async function openChanged(pattern, change, options = {}) {
    const html = readFileSync(web.fastPage, 'utf8');
    assert.match(html, pattern);
    const scratch = mkdtempSync(join(tmpdir(), 'mceval-changed-'));
    const file = join(scratch, 'mceval.html');
    writeFileSync(file, html.replace(pattern, change));
    const opened = await web.openPage(browser, file, options);
    return {
      ...opened,
      close: () => opened.context.close().finally(() => rmSync(scratch, { recursive: true, force: true })),
    };
  }

  test('a first screen the program does not write is replaced by the one it does', async () => {
    const stale = Buffer.from('\x1b[2J\x1b[Hstale\r\n').toString('base64');
    const element = /(<script type="application\/octet-stream" id="mceval-first-screen">)[^<]*/;
    const { page, errors, close } = await openChanged(element, (_, start) => start + stale);
    await showsTheMenuAndRuns(page, errors);
    await close();
  });

  // The program's WebAssembly stands after the page's script: what asks for
  // it before it is parsed (here the download of a record kept by an earlier
  // visit, pressed at once) has it once it is, and the program runs.
  test('the records downloaded before the page is parsed, and the program still runs', async () => {
    const wasm = /<script type="application\/octet-stream" id="mceval-wasm">/;
    const press = "<script>document.getElementById('download-records').click();</script>\n";
    const kept = [{ recorded_at: '2026-12-20T14:05:31+09:00', note: '', code: '00000', advice: 'advice' }];
    const { page, errors, close } = await openChanged(wasm, (element) => press + element, {
      initScript: (list) => localStorage.setItem('mceval-records', JSON.stringify(list)),
      initArg: kept,
    });
    await showsTheMenuAndRuns(page, errors);
    await close();
  });

  test('a whole evaluation from file:// makes no request at all', async () => {
    const { page, context, requests, errors, url } = await freshPage();
    assert.ok(url.startsWith('file://'));
    for (const key of ['1', 'n', '1', '\r', '1', '\r', '1', '\r', '1', '\r', '1', 'm', '3']) await web.step(page, key);
    assert.equal(await state(page), 'ended');
    assert.deepEqual(requests, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('served by a plain static server, the page asks it for nothing more', async () => {
    const html = readFileSync(web.fastPage);
    const asked = [];
    const server = createServer((request, response) => {
      asked.push(request.url);
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(html);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const url = `http://127.0.0.1:${server.address().port}/mceval.html`;
      const { page, context, requests } = await freshPage(web.fastPage, { url });
      assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens([])[0]), []);
      assert.deepEqual(requests, []);
      assert.deepEqual(asked, ['/mceval.html']);
      await context.close();
    } finally {
      server.close();
    }
  });

  // A phone in landscape, a tablet in portrait, a desktop.
  for (const [width, height] of [
    [844, 390],
    [768, 1024],
    [1920, 1080],
  ]) {
    test(`at ${width} x ${height} the terminal fits the window and stays 80 x 25`, async () => {
      const { page, context } = await freshPage();
      await page.setViewportSize({ width, height });
      await web.waitFor(
        page,
        ([w, h]) => {
          const box = document.getElementById('terminal').getBoundingClientRect();
          const controls = document.getElementById('controls').getBoundingClientRect();
          return window.innerWidth === w && box.right <= w && controls.bottom <= h && box.width > w / 3;
        },
        [width, height],
      );
      const size = await page.evaluate(() => [window.mcevalProbe.terminal.cols, window.mcevalProbe.terminal.rows]);
      assert.deepEqual(size, [80, 25]);
      assert.ok(await terminalHasFocus(page), 'the terminal has the focus from the start');
      await context.close();
    });
  }
});
