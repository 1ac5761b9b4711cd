// The page on phones, tablets and desktops: the fit at every size held
// either way, the hint to turn a phone held upright, the touch stop, and the
// embedded font, which draws the screens on a system without Japanese fonts.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Phones and tablets as their browsers report them; a desktop at 200 % zoom
// is a layout viewport of half its size at twice the pixels.
const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const kTablet = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const kViewports = [
  ['a phone upright', 390, 844, kPhone],
  ['a phone sideways', 844, 390, kPhone],
  ['a tablet upright', 768, 1024, kTablet],
  ['a tablet sideways', 1024, 768, kTablet],
  ['a laptop', 1366, 768, {}],
  ['a desktop', 1920, 1080, {}],
  ['a laptop at 200 % zoom', 683, 384, { deviceScaleFactor: 2 }],
];

async function open(file, width, height, options) {
  const opened = await web.openPage(browser, file, { viewport: { width, height }, ...options });
  await opened.page.evaluate(`window.fitProblems = ${web.fitProblems}`);
  await web.settled(opened.page);
  return opened;
}

// The fit, once the embedded font is in and the layout has followed the
// last change of size.
async function assertFits(page, what) {
  try {
    await web.waitFor(page, () => window.mcevalProbe.font === 'loaded' && window.fitProblems().length === 0);
  } catch (error) {
    assert.deepEqual(await page.evaluate(() => window.fitProblems()), [], what);
    throw error;
  }
}

const hintShown = (page) => page.evaluate(() => !document.getElementById('turn-hint').hidden);
const state = (page) => page.evaluate(() => window.mcevalProbe.state);

describe('layout', () => {
  for (const [device, width, height, options] of kViewports) {
    test(`${device} (${width} x ${height}): every cell, key and control on the screen, before and after turning`, async () => {
      const { page, context } = await open(web.fastPage, width, height, options);
      // The table screen fills the most columns.
      const table = await web.step(page, '1');
      const expected = web.terminalScreens(['1'])[1];
      assert.deepEqual(web.differences(table, expected), []);
      await assertFits(page, `${width} x ${height}`);
      if (options.isMobile) {
        await page.setViewportSize({ width: height, height: width });
        await assertFits(page, `turned to ${height} x ${width}`);
        assert.deepEqual(web.differences(await web.screen(page), expected), [], 'nothing lost in turning');
        await page.setViewportSize({ width, height });
        await assertFits(page, `turned back to ${width} x ${height}`);
      }
      assert.deepEqual(
        web.differences(await web.step(page, 'n'), web.terminalScreens(['1n'])[1]),
        [],
        'keys still reach the program',
      );
      // The end of the run puts its message among the controls, which
      // grow by it.
      await web.step(page, '\x03');
      assert.equal(await state(page), 'ended');
      await assertFits(page, 'once the run has ended');
      await context.close();
    });
  }

  // The page is arranged before it is first drawn, with the terminal's
  // place kept at the size it opens at and the records already counted:
  // nothing moves as it opens, for a first visit at every size and for a
  // returning user whose count and note widen the controls.
  const kReturning = { records: 1234, note: 'ライダーＡ・試作車両ＸＹＺ-1234 の長いメモ' };
  const openings = [
    ...kViewports.map(([device, width, height, options]) => [
      `${device} (${width} x ${height})`,
      width,
      height,
      options,
      null,
    ]),
    ['a phone sideways, returning', 844, 390, kPhone, kReturning],
    ['a laptop, returning', 1366, 768, {}, kReturning],
    // Zoomed in: the denser controls, and the hint only where it has room.
    ['a phone upright at 150 %', 260, 443, { ...kPhone, deviceScaleFactor: 4.5 }, null],
    ['a phone upright at 200 %', 160, 284, { ...kPhone, deviceScaleFactor: 6 }, null],
    ['a phone sideways at 200 %', 422, 170, { ...kPhone, deviceScaleFactor: 6 }, kReturning],
  ];
  test('the page opens with the controls where they stay', async () => {
    for (const [what, width, height, options, stored] of openings) {
      const { page, context } = await web.openPage(browser, web.fastPage, {
        viewport: { width, height },
        ...options,
        initScript: (kept) => {
          if (kept !== null) {
            const record = { recorded_at: '2026-12-20T14:05:31+09:00', note: '', code: '10110', advice: '' };
            localStorage.setItem('mceval-records', JSON.stringify(Array.from({ length: kept.records }, () => record)));
            localStorage.setItem('mceval-note', kept.note);
          }
          window.layoutShifts = [];
          window.shiftSources = [];
          const rect = (r) => [r.x, r.y, r.width, r.height].map(Math.round).join(',');
          const note = (entries) => {
            for (const entry of entries) {
              window.layoutShifts.push(entry.value);
              for (const source of entry.sources) {
                const node = source.node;
                window.shiftSources.push(
                  `${node?.id || node?.className || node?.nodeName} ${rect(source.previousRect)} -> ${rect(source.currentRect)} at ${Math.round(entry.startTime)}`,
                );
              }
            }
          };
          const observer = new PerformanceObserver((list) => note(list.getEntries()));
          observer.observe({ type: 'layout-shift', buffered: true });
          // The shifts reported so far, with those the observer's callback
          // has not been handed yet: its call is a task of its own.
          window.noteShifts = () => note(observer.takeRecords());
        },
        initArg: stored,
      });
      await web.settled(page);
      // The frames that draw the first screen, and one after them.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const { shifts, sources } = await page.evaluate(() => {
        window.noteShifts();
        return { shifts: window.layoutShifts, sources: window.shiftSources };
      });
      assert.deepEqual(shifts, [], `${what}: ${sources.join('; ')}`);
      await context.close();
    }
  });

  test('turned while a question is typed out, the screen ends as it would have without the turn', async () => {
    const { page, context } = await open(web.shippedPage, 844, 390, kPhone);
    await page.evaluate(() => {
      const { terminal } = window.mcevalProbe;
      const watch = terminal.onWriteParsed(() => {
        if (terminal.buffer.active.getLine(7).translateToString(true).trim().length >= 4) {
          watch.dispose();
          window.typingOut = true;
        }
      });
    });
    await web.typeKeys(page, '2');
    await web.waitFor(page, () => window.typingOut === true);
    await page.setViewportSize({ width: 390, height: 844 });
    await web.settled(page);
    await assertFits(page, 'turned upright');
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['2'])[1]), []);
    await context.close();
  });

  test('a phone upright shows the hint to turn it, sideways not; once dismissed it stays away', async () => {
    const { page, context } = await open(web.fastPage, 390, 844, kPhone);
    await web.waitFor(page, () => !document.getElementById('turn-hint').hidden);
    assert.match(await page.locator('#turn-hint').innerText(), /横向き/);
    await page.setViewportSize({ width: 844, height: 390 });
    await web.waitFor(page, () => document.getElementById('turn-hint').hidden);
    await page.setViewportSize({ width: 390, height: 844 });
    await web.waitFor(page, () => !document.getElementById('turn-hint').hidden);
    await page.getByRole('button', { name: '閉じる' }).tap();
    assert.equal(await hintShown(page), false);
    await assertFits(page, 'after the hint is dismissed');
    await page.setViewportSize({ width: 844, height: 390 });
    await assertFits(page, 'sideways');
    await page.setViewportSize({ width: 390, height: 844 });
    await assertFits(page, 'upright again');
    assert.equal(await hintShown(page), false);
    assert.equal(await state(page), 'running', 'the hint is no key');
    await context.close();
  });

  // The records of earlier visits are counted before the page is arranged.
  // However many there are, the count must not push the controls out of
  // the arrangement they have without it (beside the terminal, on a phone
  // held sideways), which would leave the terminal much smaller; and worked
  // out once more from scratch, the fit must not move.
  test('records kept from earlier visits: the page opens fitted as it does without them', async () => {
    const record = { recorded_at: '2026-12-20T14:05:31+09:00', note: '', code: '10110', advice: 'x' };
    const keep = (count) =>
      `localStorage.setItem('mceval-records', ${JSON.stringify(JSON.stringify(Array(count).fill(record)))})`;
    const fitted = (page) =>
      page.evaluate(() => [window.mcevalProbe.terminal.options.fontSize, document.querySelector('main').className]);
    for (const [width, height, options] of [
      [844, 390, kPhone],
      [1366, 768, {}],
    ]) {
      const fresh = await open(web.fastPage, width, height, options);
      const withoutRecords = await fitted(fresh.page);
      await fresh.context.close();
      for (const count of [12, 1000]) {
        const { page, context } = await open(web.fastPage, width, height, { ...options, initScript: keep(count) });
        await web.recordsSettled(page);
        assert.match(await page.locator('#record-count').innerText(), new RegExp(`${count}`));
        await assertFits(page, `${width} x ${height}, ${count} records`);
        const opened = await fitted(page);
        assert.deepEqual(opened, withoutRecords, `${width} x ${height}, ${count} records: the fit without them`);
        await page.evaluate(() => {
          window.fitsBefore = window.mcevalProbe.fits;
          window.dispatchEvent(new Event('resize'));
        });
        await web.waitFor(page, () => window.mcevalProbe.fits > window.fitsBefore);
        assert.deepEqual(await fitted(page), opened, `${width} x ${height}, ${count} records: the fit it opened with`);
        await context.close();
      }
    }
  });

  test('a tablet upright and a desktop show no hint', async () => {
    for (const [width, height, options] of [
      [768, 1024, kTablet],
      [1920, 1080, {}],
      [390, 844, {}],
    ]) {
      const { page, context } = await open(web.fastPage, width, height, options);
      await assertFits(page, `${width} x ${height}`);
      assert.equal(await hintShown(page), false, `${width} x ${height}`);
      await context.close();
    }
  });
});

describe('arrangement', () => {
  for (const [device, width, height, options] of kViewports) {
    test(`${device} (${width} x ${height}): the controls where they leave the terminal its largest font`, async () => {
      const { page, context } = await open(web.fastPage, width, height, options);
      await assertFits(page, `${width} x ${height}`);
      await page.evaluate(`window.largestFontSizes = ${web.largestFontSizes}`);
      const { chosen, below, beside } = await page.evaluate(() => window.largestFontSizes());
      // Within a step of the page's own measuring, which xterm.js rounds.
      const best = Math.max(below, beside);
      assert.ok(
        chosen.fontSize >= best - 0.5,
        `${chosen.fontSize} px with the controls ${chosen.beside ? 'beside' : 'below'}: ${below} px below, ${beside} px beside`,
      );
      await assertFits(page, 'put back as it was');
      await context.close();
    });
  }
});

describe('touch stop', () => {
  const stopButton = (page) => page.getByRole('button', { name: /中断/ });

  test('a stray tap, or two taps in one, do nothing; the keys still reach the program', async () => {
    const { page, context } = await open(web.fastPage, 844, 390, kPhone);
    await web.step(page, '2');
    // Unconfirmed, the button goes back to rest.
    const backToRest = async () => {
      await web.waitFor(page, () => !document.getElementById('stop').classList.contains('armed'));
      assert.equal(await stopButton(page).innerText(), '中断');
    };
    await stopButton(page).tap();
    assert.equal(await state(page), 'running');
    await backToRest();
    // Two presses at once, as a bouncing tap or a double tap gives them:
    // the second comes before the first could be confirmed, however long
    // this process takes between two steps of its own.
    await page.evaluate(() => {
      const stop = document.getElementById('stop');
      stop.click();
      stop.click();
    });
    assert.equal(await state(page), 'running');
    await page.locator('#keys button[data-key="1"]').tap();
    await web.settled(page);
    assert.deepEqual(web.differences(await web.screen(page), web.terminalScreens(['21'])[1]), []);
    await backToRest();
    await context.close();
  });

  test('tapped, then tapped again to confirm, it ends the run as the break key does', async () => {
    const byKey = await open(web.fastPage, 844, 390, kPhone);
    await web.step(byKey.page, '2');
    await web.step(byKey.page, '\x03');
    const broken = await web.screen(byKey.page);
    await byKey.context.close();

    const { page, context } = await open(web.fastPage, 844, 390, kPhone);
    await web.step(page, '2');
    await stopButton(page).tap();
    assert.match(await stopButton(page).innerText(), /もう一度/);
    await web.waitFor(page, () => document.getElementById('stop').classList.contains('confirmable'));
    await stopButton(page).tap();
    await web.settled(page);
    assert.equal(await state(page), 'ended');
    assert.deepEqual(web.differences(await web.screen(page), broken), []);
    // Disabled, and beside the terminal on a phone also out of sight.
    assert.ok(await page.locator('#stop').isDisabled(), 'nothing left to stop');
    await page.getByRole('button', { name: 'もう一度始める' }).tap();
    await web.settled(page);
    assert.equal(await state(page), 'running');
    assert.ok(await stopButton(page).isEnabled(), 'the fresh run can be stopped');
    await context.close();
  });
});

describe('embedded font', () => {
  // A browser that finds no Japanese font on the system: what it draws, it
  // draws with the page's own font.
  let bare;
  let configDirectory;
  before(async () => {
    configDirectory = mkdtempSync(join(tmpdir(), 'mceval-fonts-'));
    // One Latin font stays: Chromium loads no web font on a system that has
    // none at all.
    const list = (pattern) =>
      execFileSync('fc-list', ['--format=%{file}\n', pattern], { encoding: 'utf8' }).split('\n');
    const japanese = new Set(list(':lang=ja'));
    const latin = list(':lang=en:spacing=mono').find((file) => file !== '' && !japanese.has(file));
    assert.ok(latin, 'a Latin font without Japanese glyphs');
    const fonts = join(configDirectory, 'fonts');
    mkdirSync(fonts);
    symlinkSync(latin, join(fonts, basename(latin)));
    const config = join(configDirectory, 'fonts.conf');
    writeFileSync(
      config,
      `<?xml version="1.0"?>\n<fontconfig><dir>${fonts}</dir>` +
        `<cachedir>${configDirectory}</cachedir></fontconfig>\n`,
    );
    bare = await web.launchBrowser({ env: { FONTCONFIG_FILE: config } });
  });
  after(async () => {
    await bare?.close();
    rmSync(configDirectory, { recursive: true, force: true });
  });

  test('with no Japanese system font every screen is drawn in the embedded font, a full-width character two cells wide', async () => {
    const { page, context } = await web.openPage(bare, web.fastPage);
    await web.settled(page);
    await web.waitFor(page, () => window.mcevalProbe.font !== 'loading');
    assert.equal(await page.evaluate(() => window.mcevalProbe.font), 'loaded');
    const cdp = await context.newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const fontsOnScreen = async () => {
      const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
      const { nodeIds } = await cdp.send('DOM.querySelectorAll', {
        nodeId: root.nodeId,
        selector: '.xterm-rows, .xterm-rows *',
      });
      const used = new Map();
      for (const nodeId of nodeIds) {
        for (const { familyName, glyphCount } of (await cdp.send('CSS.getPlatformFontsForNode', { nodeId })).fonts) {
          used.set(familyName, (used.get(familyName) ?? 0) + glyphCount);
        }
      }
      return used;
    };
    // The menu, the table, a question and an advice screen: every text
    // of the program but the farewell, which has no character of its own.
    for (const keys of [[], ['1'], ['x', '2'], ['1', '\r', '0', '\r', '1', '\r', '0', '\r', '1']]) {
      for (const key of keys) await web.step(page, key);
      // The advice's record said among the controls may refit the
      // terminal, in the frame after it, which draws its rows anew.
      await web.recordsSettled(page);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await web.drawn(page);
      const used = await fontsOnScreen();
      assert.deepEqual([...used.keys()], ['BIZ UDGothic'], `after ${JSON.stringify(keys)}: ${[...used]}`);
      assert.ok(used.get('BIZ UDGothic') > 20);
    }
    // Advances are whole pixels on screen: measured at 100 px, a cell is
    // 50 px exactly in a font whose full-width characters are two cells.
    const widths = await page.evaluate(() => {
      const { terminal } = window.mcevalProbe;
      const context2d = document.createElement('canvas').getContext('2d');
      context2d.font = `100px ${terminal.options.fontFamily}`;
      const width = (text) => context2d.measureText(text).width;
      return { full: width('操'), fullLatin: width('Ｍ'), half: width('M'), kana: width('ｷ'), rule: width('-') };
    });
    assert.deepEqual(widths, { full: 100, fullLatin: 100, half: 50, kana: 50, rule: 50 });
    await context.close();
  });
});

// The page at every text size: each size as a phone, a tablet or a laptop
// has it at 100 %, and zoomed in, as a browser's page zoom or a phone's text
// size does it (a layout viewport the zoom's times smaller, its pixels the
// zoom's times more); with and without the share control; in every state
// the page can be in. Everything a person needs is on the screen and can be
// pressed (a finger's size on the screen, which the zoom makes of fewer CSS
// pixels), no label is cut, nothing stands over the terminal, the page never
// scrolls, and the 80 x 25 cells are whole. What comes and goes (the fold
// opened, a message of the records, the hint) never makes the terminal
// smaller, and once it is gone the page is as it was.
const kSizes = [
  ['a phone upright', 320, 568, kPhone],
  ['a phone upright', 360, 640, kPhone],
  ['a phone upright', 390, 664, kPhone],
  ['a phone upright', 412, 780, kPhone],
  ['a phone sideways', 568, 250, kPhone],
  ['a phone sideways', 640, 300, kPhone],
  ['a phone sideways', 667, 326, kPhone],
  ['a phone sideways', 667, 390, kPhone],
  ['a phone sideways', 750, 340, kPhone],
  ['a phone sideways', 844, 340, kPhone],
  ['a phone sideways', 863, 360, kPhone],
  ['a phone sideways', 915, 380, kPhone],
  ['a tablet upright', 768, 1024, kTablet],
  ['a tablet sideways', 1024, 768, kTablet],
  ['a laptop', 1100, 600, {}],
  ['a laptop', 1280, 720, {}],
  ['a laptop', 1366, 768, {}],
  ['a laptop', 1920, 1080, {}],
];
const kZooms = [1, 1.5, 2];

// A size at a zoom, as the browser lays the page out.
const zoomed = (width, height, options, zoom) => ({
  ...options,
  viewport: { width: Math.round(width / zoom), height: Math.round(height / zoom) },
  deviceScaleFactor: (options.deviceScaleFactor ?? 1) * zoom,
});

// The browser's share sheet, where it shares files; and a storage that
// refuses the records once window.refuseRecords is set.
function standIns(share) {
  if (share) {
    navigator.canShare = () => true;
    navigator.share = async () => {};
  }
  // A record's transaction aborted as it commits, as a full disk does.
  const add = IDBObjectStore.prototype.add;
  IDBObjectStore.prototype.add = function addOrRefuse(value, key) {
    const request = add.call(this, value, key);
    if (window.refuseRecords) this.transaction.abort();
    return request;
  };
}

// What fitProblems finds, and controls over the terminal or with their
// label cut.
function shownProblems(touch) {
  const problems = window.fitProblems(touch);
  const terminal = document.getElementById('terminal').getBoundingClientRect();
  const apart = (a, b) =>
    a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
  for (const control of document.querySelectorAll(
    '#controls button, #controls input, #controls span, #controls label',
  )) {
    if (control.getClientRects().length === 0 || control.closest('.screen-reader-only, #status')) continue;
    const name = control.getAttribute('aria-label') ?? (control.id || control.textContent.trim());
    // What shows of it: in a part that scrolls, only what is within the part.
    const box = control.getBoundingClientRect();
    const part = control.closest('#controls');
    if (/auto|scroll/.test(getComputedStyle(part).overflowY)) {
      const shown = part.getBoundingClientRect();
      box.x = Math.max(box.left, shown.left);
      box.y = Math.max(box.top, shown.top);
      box.width = Math.max(0, Math.min(control.getBoundingClientRect().right, shown.right) - box.x);
      box.height = Math.max(0, Math.min(control.getBoundingClientRect().bottom, shown.bottom) - box.y);
    }
    if (box.width > 0 && box.height > 0 && !apart(box, terminal)) problems.push(`${name} over the terminal`);
    if (control instanceof HTMLButtonElement && control.scrollWidth > control.clientWidth + 1) {
      problems.push(`${name}: its label is cut (${control.scrollWidth} in ${control.clientWidth})`);
    }
  }
  return problems;
}

// The arrangement as a person sees it: where the controls stand and how
// large the terminal is.
const arrangement = (page) =>
  page.evaluate(() => ({
    arrangement: [...document.querySelector('main').classList]
      .filter((name) => name !== 'records-open')
      .sort()
      .join(' '),
    fontSize: window.mcevalProbe.terminal.options.fontSize,
  }));

describe('every text size', { concurrency: 4 }, () => {
  for (const [device, width, height, options] of kSizes) {
    for (const zoom of kZooms) {
      for (const share of [false, true]) {
        const what = `${device} (${width} x ${height}) at ${zoom * 100} %${share ? ', with 共有' : ''}`;
        test(`${what}: in every state, everything on the screen and the terminal whole`, async () => {
          const { page, context } = await web.openPage(browser, web.fastPage, {
            ...zoomed(width, height, options, zoom),
            initScript: standIns,
            initArg: share,
          });
          await page.evaluate(`window.fitProblems = ${web.fitProblems}`);
          await page.evaluate(`window.shownProblems = ${shownProblems}`);
          await web.settled(page);
          const touch = 44 / zoom;
          const check = async (state) => {
            try {
              await web.waitFor(
                page,
                (least) => window.mcevalProbe.font === 'loaded' && window.shownProblems(least).length === 0,
                touch,
              );
            } catch (error) {
              assert.deepEqual(await page.evaluate((least) => window.shownProblems(least), touch), [], state);
              throw error;
            }
          };
          await check('the menu');
          if (await hintShown(page)) {
            const withHint = await arrangement(page);
            await page.locator('#turn-hint button').click();
            await check('the hint dismissed');
            assert.deepEqual(await arrangement(page), withHint, 'the hint took nothing from the terminal');
          }
          await web.step(page, '2');
          await check('a question');
          for (const key of ['1', '\r', '0', '\r', '1', '\r', '0', '\r', '1']) await web.step(page, key);
          await check('the advice');
          const fresh = await arrangement(page);
          const fold = page.locator('#records-fold');
          if (await fold.isVisible()) {
            await fold.click();
            await web.waitFor(page, () => document.querySelector('main').classList.contains('records-open'));
            await check('the records open');
            assert.deepEqual(await arrangement(page), fresh, 'the fold opened took nothing from the terminal');
            await fold.click();
            await web.waitFor(page, () => !document.querySelector('main').classList.contains('records-open'));
            await check('the records closed');
            assert.deepEqual(await arrangement(page), fresh, 'the fold closed');
          }
          // A record that cannot be kept: the message, and the records
          // opened to show it.
          await page.evaluate(() => {
            window.refuseRecords = true;
          });
          for (const key of ['m', '2', '1', '\r', '1', '\r', '1', '\r', '1', '\r', '1']) await web.step(page, key);
          await web.waitFor(page, () =>
            document.getElementById('records-message').textContent.includes('保存できませんでした'),
          );
          await check('the failure message');
          assert.deepEqual(await arrangement(page), fresh, 'the message took nothing from the terminal');
          await web.step(page, '\x03');
          assert.equal(await state(page), 'ended');
          await check('the run ended');
          await context.close();
        });
      }
    }
  }
});

// Turned, zoomed in or out, or with the fold closed again, the page is as
// a fresh load at that size and zoom has it: nothing stays from the
// arrangement before.
describe('turned and zoomed', () => {
  // With the share control, the widest the records get.
  const withShare = (width, height, zoom) => ({
    ...zoomed(width, height, kPhone, zoom),
    initScript: standIns,
    initArg: true,
  });
  const fresh = new Map();
  async function freshArrangement(width, height, zoom) {
    const key = `${width} x ${height} at ${zoom}`;
    if (!fresh.has(key)) {
      const { page, context } = await web.openPage(browser, web.fastPage, withShare(width, height, zoom));
      await web.settled(page);
      await web.waitFor(page, () => window.mcevalProbe.font === 'loaded');
      fresh.set(key, await arrangement(page));
      await context.close();
    }
    return fresh.get(key);
  }
  // The browser's own change of size and zoom, on the page as it is.
  async function change(page, cdp, width, height, zoom) {
    const { viewport, deviceScaleFactor } = zoomed(width, height, kPhone, zoom);
    await cdp.send('Emulation.setDeviceMetricsOverride', { ...viewport, deviceScaleFactor, mobile: true });
  }
  const same = (expected) =>
    JSON.stringify({
      arrangement: [...document.querySelector('main').classList]
        .filter((name) => name !== 'records-open')
        .sort()
        .join(' '),
      fontSize: window.mcevalProbe.terminal.options.fontSize,
    }) === JSON.stringify(expected);

  for (const [width, height] of [
    [568, 250],
    [667, 390],
    [844, 340],
    [390, 664],
  ]) {
    test(`a phone of ${width} x ${height}, the fold open, turned and zoomed: as a fresh load each time`, async () => {
      const { page, context } = await web.openPage(browser, web.fastPage, withShare(width, height, 1));
      await web.settled(page);
      const cdp = await context.newCDPSession(page);
      await web.waitFor(page, () => window.mcevalProbe.font === 'loaded');
      await web.waitFor(page, same, await freshArrangement(width, height, 1));
      const fold = page.locator('#records-fold');
      if (await fold.isVisible()) await fold.click();
      for (const [w, h, zoom] of [
        [height, width, 1],
        [width, height, 1.5],
        [height, width, 2],
        [width, height, 2],
        [width, height, 1],
      ]) {
        await change(page, cdp, w, h, zoom);
        const expected = await freshArrangement(w, h, zoom);
        try {
          await web.waitFor(page, same, expected);
        } catch (error) {
          assert.deepEqual(await arrangement(page), expected, `${w} x ${h} at ${zoom * 100} %`);
          throw error;
        }
      }
      if (await page.evaluate(() => document.querySelector('main').classList.contains('records-open'))) {
        await fold.click();
        await web.waitFor(page, same, await freshArrangement(width, height, 1));
      }
      await context.close();
    });
  }
});
