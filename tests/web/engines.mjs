// The cases every browser engine runs (engine_*.test.mjs, two files each, so
// that they run side by side): the fit at the sizes of phones, tablets and
// desktops, the other engines' cells against Chromium's, the screens of a
// whole evaluation against the terminal version's, a record kept over a
// reload and downloaded, the break key and the touch stop, a paste, the site
// offline, and the view of the records. A case an engine cannot run here is
// skipped, saying why.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { cannotRun, clipboardHolding, launch } from './driver.mjs';
import * as web from './page.mjs';

const root = resolve(import.meta.dirname, '../..');
const siteDirectory = process.env.MCEVAL_SITE ?? resolve(root, 'build-web/site');

// Phones held either way (in a browser tab, and with the tab's bars
// gone), tablets, laptops and desktops, as their screens are in CSS pixels.
const kSizes = [
  [390, 844],
  [844, 390],
  [844, 340],
  [932, 430],
  [667, 375],
  [740, 360],
  [768, 1024],
  [1024, 768],
  [1024, 600],
  [1280, 500],
  [1280, 800],
  [1366, 768],
  [1920, 1080],
];
const kDesktop = { width: 1024, height: 768 };
// The fit's step between font sizes.
const kFontStep = 0.5;

const state = (page) => page.evaluate(() => window.mcevalProbe.state);

async function assertFits(page, what) {
  await page.evaluate(`window.fitProblems = ${web.fitProblems}`);
  try {
    await page.waitFor(() => window.mcevalProbe.font === 'loaded' && window.fitProblems().length === 0);
  } catch (error) {
    assert.deepEqual(await page.evaluate(() => window.fitProblems()), [], what);
    throw error;
  }
}

// The bytes of the next download the page makes, as it hands them to the
// browser.
function catchDownload() {
  const make = URL.createObjectURL.bind(URL);
  window.downloaded = null;
  URL.createObjectURL = (blob) => {
    blob.arrayBuffer().then((bytes) => (window.downloaded = [...new Uint8Array(bytes)]));
    return make(blob);
  };
}

// The site folder over http from this machine, until it is cut off: then
// every request fails as it does with no network.
function serveSite() {
  const sockets = new Set();
  let cut = false;
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const name = path === '/site/' ? 'index.html' : path.replace(/^\/site\//, '');
    const file = join(siteDirectory, name);
    if (!path.startsWith('/site/') || name.includes('/') || !existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png' };
    const type = types[extname(name)] ?? (name.endsWith('.webmanifest') ? 'application/manifest+json' : 'text/plain');
    response.writeHead(200, { 'content-type': type });
    response.end(readFileSync(file));
  });
  server.on('connection', (socket) => {
    if (cut) socket.destroy();
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return {
    listen: () => new Promise((done) => server.listen(0, '127.0.0.1', done)),
    url: () => `http://127.0.0.1:${server.address().port}/site/`,
    cutOff() {
      cut = true;
      for (const socket of sockets) socket.destroy();
    },
    close: () => new Promise((done) => server.close(done)),
  };
}

// The page as on disk, with a watch put right after the terminal's box:
// every size the box is laid out at, from the page's first frame on (the
// page draws nothing before its own script has run, which comes after).
const kBoxWatch =
  '<script>window.boxSizes = []; new ResizeObserver((entries) => { for (const entry of entries) ' +
  'window.boxSizes.push([entry.borderBoxSize[0].inlineSize, entry.borderBoxSize[0].blockSize]); })' +
  ".observe(document.getElementById('terminal'));</script>";
// The page with text put right after the terminal's box, which holds the
// first screen's rows: its end is the </div> that closes it.
function afterTerminalBox(page, text) {
  const start = page.search(/<div id="terminal"[^>]*>/);
  if (start < 0) return page;
  const tags = /<div\b[^>]*>|<\/div>/g;
  tags.lastIndex = start;
  let depth = 0;
  for (let tag = tags.exec(page); tag !== null; tag = tags.exec(page)) {
    depth += tag[0] === '</div>' ? -1 : 1;
    if (depth === 0) return page.slice(0, tags.lastIndex) + text + page.slice(tags.lastIndex);
  }
  return page;
}

function serveWatchedPage() {
  const page = readFileSync(web.fastPage, 'utf8');
  const watched = afterTerminalBox(page, kBoxWatch);
  assert.notEqual(watched, page, "the terminal's box in the page");
  const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(watched);
  });
  return {
    listen: () => new Promise((done) => server.listen(0, '127.0.0.1', done)),
    url: () => `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// A paste as a person makes it. Firefox hands a paste event that a script
// made an empty clipboard, so there the text goes through the X clipboard
// and Shift+Insert; the others take the event as made.
async function paste(page, text) {
  if (page.engine === 'firefox') {
    const release = await clipboardHolding(page, text);
    try {
      await page.press('Shift+Insert');
      await page.waitFor(() => window.mcevalProbe.queuedKeys > 0 || window.taken.length > 0);
    } finally {
      await release();
    }
    return;
  }
  await page.evaluate((pasted) => {
    const clipboard = new DataTransfer();
    clipboard.setData('text/plain', pasted);
    window.mcevalProbe.terminal.textarea.dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true, cancelable: true }),
    );
  }, text);
}

// part: 'layout' (the fit, the arrangement, the first frame) or 'program'
// (the screens, the records, the break key and the stop, a paste, the site
// offline); each engine's two parts are files of their own.
export function engineCases(engine, part) {
  let browser;
  before(async () => {
    browser = await launch(engine);
  });
  after(async () => {
    await browser?.close();
  });
  const open = async (file = web.fastPage, viewport = kDesktop) => {
    const page = await browser.open(pathToFileURL(file).href, { viewport });
    await web.settled(page);
    return page;
  };

  if (part === 'layout') layoutCases(engine, open, () => browser);
  else programCases(engine, open, () => browser);
}

// The height of the terminal's rows at each font size the fit may choose,
// up to the one for a 2560 x 1600 screen, as the terminal lays them out:
// each size put in place within one task, so that the page's own fit never
// runs in between; then the size it was fitted at is put back.
function rowHeights() {
  const { terminal } = window.mcevalProbe;
  const fitted = terminal.options.fontSize;
  const heights = {};
  for (let fontSize = 2; fontSize <= 64; fontSize += 0.5) {
    terminal.options.fontSize = fontSize;
    heights[fontSize] = terminal._core._renderService.dimensions.css.cell.height;
  }
  terminal.options.fontSize = fitted;
  return heights;
}

// The other engines against Chromium, whose cells its own cases hold to
// the terminal's screens and to the room: the font's lines as tall at every
// font size, and in every room a font within a step of Chromium's, the
// step an advance laid out exactly (Chromium rounds it to whole pixels)
// may make 80 columns wider or narrower.
function sameCellsCases(engine, open) {
  describe(`${engine}: the cells as Chromium's`, () => {
    let chromium;
    before(async () => {
      chromium = await launch('chromium');
    });
    after(async () => {
      await chromium?.close();
    });
    const openBoth = (viewport) =>
      Promise.all([
        open(web.fastPage, viewport),
        (async () => {
          const page = await chromium.open(pathToFileURL(web.fastPage).href, { viewport });
          await web.settled(page);
          return page;
        })(),
      ]);
    const fontLoaded = (page) => page.waitFor(() => window.mcevalProbe.font === 'loaded');

    test("rows as tall as Chromium's at every font size", async () => {
      const pages = await openBoth(kDesktop);
      try {
        await Promise.all(pages.map(fontLoaded));
        const [mine, chromiums] = await Promise.all(pages.map((page) => page.evaluate(rowHeights)));
        assert.deepEqual(mine, chromiums);
      } finally {
        await Promise.all(pages.map((page) => page.close()));
      }
    });

    for (const [width, height] of kSizes) {
      const skip = cannotRun(engine, { width, height }) ?? false;
      test(`${width} x ${height}: a font within a step of Chromium's`, { skip }, async () => {
        const pages = await openBoth({ width, height });
        try {
          await Promise.all(pages.map((page) => assertFits(page, `${width} x ${height}`)));
          const [mine, chromiums] = await Promise.all(
            pages.map((page) =>
              page.evaluate(() => {
                const { terminal } = window.mcevalProbe;
                const { width: w, height: h } = document.querySelector('.xterm-screen').getBoundingClientRect();
                return { fontSize: terminal.options.fontSize, cells: `${w} x ${h}` };
              }),
            ),
          );
          assert.ok(
            Math.abs(mine.fontSize - chromiums.fontSize) <= kFontStep,
            `${mine.fontSize} px (${mine.cells} cells) where Chromium has ${chromiums.fontSize} px (${chromiums.cells})`,
          );
        } finally {
          await Promise.all(pages.map((page) => page.close()));
        }
      });
    }
  });
}

function layoutCases(engine, open, browserOf) {
  if (engine !== 'chromium') sameCellsCases(engine, open);
  describe(`${engine}: layout`, () => {
    for (const [width, height] of kSizes) {
      const skip = cannotRun(engine, { width, height }) ?? false;
      test(
        `${width} x ${height}: every cell, key and control on the screen, the table as the terminal's`,
        { skip },
        async () => {
          const page = await open(web.fastPage, { width, height });
          try {
            // Before any key: the first screen as the page opened with it.
            await assertFits(page, `${width} x ${height}, as opened`);
            const table = await web.step(page, '1');
            assert.deepEqual(web.differences(table, web.terminalScreens(['1'])[1]), []);
            await assertFits(page, `${width} x ${height}, the table`);
          } finally {
            await page.close();
          }
        },
      );
    }
  });

  describe(`${engine}: arrangement`, () => {
    for (const [width, height] of kSizes) {
      const skip = cannotRun(engine, { width, height }) ?? false;
      test(`${width} x ${height}: the controls where they leave the terminal its largest font`, { skip }, async () => {
        const page = await open(web.fastPage, { width, height });
        try {
          await assertFits(page, `${width} x ${height}`);
          await page.evaluate(`window.largestFontSizes = ${web.largestFontSizes}`);
          const { chosen, below, beside } = await page.evaluate(() => window.largestFontSizes());
          assert.ok(
            chosen.fontSize >= Math.max(below, beside) - 0.5,
            `${chosen.fontSize} px with the controls ${chosen.beside ? 'beside' : 'below'}: ${below} px below, ${beside} px beside`,
          );
        } finally {
          await page.close();
        }
      });
    }
  });

  describe(`${engine}: the first frame`, () => {
    let server;
    before(async () => {
      server = serveWatchedPage();
      await server.listen();
    });
    after(async () => {
      await server?.close();
    });
    for (const [width, height] of [
      [390, 844],
      [844, 340],
      [932, 430],
      [1280, 500],
      [1280, 800],
    ]) {
      const skip = cannotRun(engine, { width, height }) ?? false;
      test(
        `${width} x ${height}: the terminal's box has the size it keeps from the first frame on`,
        { skip },
        async () => {
          const page = await browserOf().open(server.url(), { viewport: { width, height } });
          try {
            await web.settled(page);
            await page.waitFor(() => window.mcevalProbe.font === 'loaded');
            const sizes = await page.evaluate(() => window.boxSizes);
            const [first] = sizes;
            const moved = sizes.filter(([w, h]) => Math.abs(w - first[0]) > 0.5 || Math.abs(h - first[1]) > 0.5);
            assert.deepEqual(moved, [], `laid out at ${JSON.stringify(sizes)}`);
            await assertFits(page, `${width} x ${height}`);
          } finally {
            await page.close();
          }
        },
      );
    }
  });
}

function programCases(engine, open, browserOf) {
  describe(`${engine}: the program`, () => {
    test('the screens of a whole evaluation, cell for cell as the terminal version shows them', async () => {
      const page = await open();
      try {
        await web.assertEvaluation(page, engine);
      } finally {
        await page.close();
      }
    });

    test('an evaluation is kept over a reload and downloaded with its BOM; the view of the records shows it', async () => {
      const page = await open();
      try {
        for (const key of ['2', '1', '\r', '0', '\r', '1', '\r', '0', '\r', '1', 'm']) await web.step(page, key);
        await page.waitFor(() => document.getElementById('record-count').textContent === '記録 1 件');
        await page.reload();
        await web.settled(page);
        assert.equal(await page.evaluate(() => document.getElementById('record-count').textContent), '記録 1 件');
        await page.evaluate(catchDownload);
        await page.click('#download-records');
        await page.waitFor(() => window.downloaded !== null);
        const bytes = Buffer.from(await page.evaluate(() => window.downloaded));
        assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'the BOM');
        const lines = bytes.subarray(3).toString('utf8').split('\r\n');
        assert.equal(lines.length, 3, JSON.stringify(lines));
        assert.match(lines[1], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d,,1,0,1,0,1,10101,/);
        assert.equal(lines[2], '');
        // The view of the records: the one record, under no note.
        await page.click('#view-records');
        await page.waitFor(() => document.getElementById('records-view').open);
        await page.waitFor(() => /1 件/.test(document.getElementById('records-view-count').textContent));
        assert.equal(await page.evaluate(() => document.querySelectorAll('#records-summary-body tr').length), 1);
        assert.equal(await page.evaluate(() => window.mcevalProbe.recordsViewInWorker), true, 'read in its worker');
        await page.click('#close-records-view');
        await page.waitFor(() => !document.getElementById('records-view').open);
      } finally {
        await page.close();
      }
    });

    test('the break key ends a run at a question; the touch stop, pressed twice, ends the next', async () => {
      const page = await open();
      try {
        await web.step(page, '2');
        await web.step(page, '\x03');
        assert.equal(await state(page), 'ended');
        await page.click('#restart');
        await web.settled(page);
        assert.equal(await state(page), 'running');
        await web.step(page, '2');
        await page.click('#stop');
        await page.waitFor(() => document.getElementById('stop').classList.contains('confirmable'));
        await page.click('#stop');
        await web.settled(page);
        assert.equal(await state(page), 'ended');
      } finally {
        await page.close();
      }
    });

    test('a paste of 1 MiB reaches the program as keys, and the break key still ends the run', async () => {
      const page = await open();
      try {
        await page.evaluate(() => {
          window.taken = [];
          window.mcevalProbe.terminal.onData((data) => window.taken.push(data.length));
        });
        await paste(page, 'x'.repeat(1 << 20));
        await page.waitFor(() => window.mcevalProbe.queuedKeys > 0 || window.taken.length > 0);
        assert.equal(await page.evaluate(() => window.taken.reduce((sum, n) => sum + n, 0)), 1 << 20);
        await page.press('Control+c');
        await page.waitFor(() => window.mcevalProbe.state === 'ended');
      } finally {
        await page.close();
      }
    });
  });

  describe(`${engine}: the site`, () => {
    let server;
    before(async () => {
      if (!existsSync(join(siteDirectory, 'sw.js'))) throw new Error(`${siteDirectory} is missing: make web builds it`);
      server = serveSite();
      await server.listen();
    });
    after(async () => {
      await server?.close();
    });

    test('kept by its service worker: with the network gone, a reload runs a whole evaluation', async () => {
      const page = await browserOf().open(server.url(), { viewport: kDesktop });
      try {
        await page.waitFor(() => navigator.serviceWorker.controller !== null);
        await web.settled(page);
        server.cutOff();
        await page.reload();
        await web.settled(page);
        assert.equal(await state(page), 'running');
        await web.assertEvaluation(page, `${engine}, offline`);
      } finally {
        await page.close();
      }
    });
  });
}
