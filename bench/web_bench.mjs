// The page's figures: its size, the embedded font's share and the
// program's, the time from navigation to the painted menu against a static
// page of the menu and on to the program waiting at it, the pacing
// overhead of a whole evaluation, the longest task of a 10 MiB paste of
// each shape, saving a record with none and 100,000 kept, the longest task
// opening the view of 10,000 records, a 50 MB record file added to the view
// against the terminal's --summary of it, and the CPU the page uses while it
// waits at the menu.
//
// The static page holds the first screen's rows as text in the page's
// embedded font at the size the page drew it, and nothing else: what a
// browser needs at least to show the menu. The page and it are opened by
// turns, so that a busy moment weighs on each, on a phone held sideways,
// at the CPU's speed and slowed four times (as a phone's), in each of the
// ways the page is opened: from disk, on a first visit over http, and
// from the site's service worker's cache (the static page over http).
// Both are timed alike, by what a person sees: from navigation to the
// frame that has painted every row of the menu holding text (Element
// Timing). A ratio is the median of each round's, printed with the middle
// half of the rounds' (their quartiles), so that a busy machine shows as
// a spread, not as a figure. Given MCEVAL_BASELINE_PAGE (a page built
// before), it is opened by turns with the page from disk too, and the
// page's time to the program waiting at the menu is held against its.
// MCEVAL_BENCH_ONLY=menu times only the menu, =records only the records
// (besides the sizes).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';
import { bundleOptions, compressed, sharedConstants, xtermCss } from '../web/assemble.mjs';
import * as web from '../tests/web/page.mjs';
import { kPasteShapes, pasteInto } from '../tests/web/paste.mjs';

const only = process.env.MCEVAL_BENCH_ONLY ?? null;
const siteDirectory = process.env.MCEVAL_SITE ?? resolve(import.meta.dirname, '../build-web/site');
// The shipped program's pause step, as its page was built with it.
const program = resolve(import.meta.dirname, '../build-web/web/mceval');
const { kPauseStepMs } = await sharedConstants(`${program}.js`, `${program}.wasm`);

const kIdleSeconds = 5;
const kShareLimit = 150 * 1024;
// The page against the static page of its menu: the phone held sideways
// the page is most often timed on, at the CPU's own speed and slowed as a
// phone's is; rounds of each (MCEVAL_BENCH_ROUNDS).
const kScreen = { viewport: { width: 844, height: 340 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const kCpuRates = [1, 4];
const kStaticRounds = Number(process.env.MCEVAL_BENCH_ROUNDS ?? 21);
const kStaticRatioLimit = 1.5;
const kReadyLimit = 1.5;
const kLongestPasteTaskMs = 200;

// The bare terminal (bench/bare_terminal.js), bundled as the page bundles
// its own script: the terminal's share of the page.
async function bareTerminal() {
  const result = await build({ ...bundleOptions, entryPoints: [join(import.meta.dirname, 'bare_terminal.js')] });
  return result.outputFiles[0].text;
}

const fontBase64 = (html) => html.match(/<script type="application\/octet-stream" id="mceval-font">([^<]*)</)[1];

// The font as the page holds it (base64 in a data element), and the
// licence that goes with it.
function fontShare(html) {
  const licence = html.match(/<script type="text\/plain" id="mceval-font-licence">([^<]*)</)[1].length;
  return { font: fontBase64(html).length, licence };
}

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * q + 0.5)];
const median = (values) => quantile(values, 0.5);
// A ratio's median, the middle half of the rounds' ratios, and its goal.
const against = (ratios, limit) => {
  const [low, middle, high] = [0.25, 0.5, 0.75].map((q) => quantile(ratios, q).toFixed(2));
  return `${middle} [${low}-${high}] (goal <= ${limit}: ${Number(middle) <= limit ? 'met' : 'NOT met'})`;
};

// The first screen as the page holds it (its rows' text) and the font size
// it was drawn at, on the screen the loads are timed on.
async function captureFirstScreen(browser) {
  const { page, context } = await web.openPage(browser, web.shippedPage, kScreen);
  await web.settled(page);
  const captured = await page.evaluate(() => ({
    rows: [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ')),
    fontSize: window.mcevalProbe.terminal.options.fontSize,
  }));
  await context.close();
  return captured;
}

// The static page: the first screen's rows as text in the page's embedded
// font at the same size, white on black, and nothing else: no script, no
// terminal, no controls. The least a browser can do to show the menu.
function staticPage(rows, fontBase64, fontSize) {
  const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  return (
    '<!DOCTYPE html>\n<html lang="ja"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1"><title>menu</title><style>' +
    `@font-face { font-family: "BIZ UDGothic"; src: url(data:font/woff2;base64,${fontBase64}); font-display: block; }` +
    'html, body { margin: 0; background: #000; color: #c0c0c0; }' +
    `div { font: ${fontSize}px "BIZ UDGothic"; white-space: pre; }` +
    '</style></head><body>\n' +
    rows.map((row) => `<div elementtiming="first-screen">${escaped(row)}</div>`).join('\n') +
    '\n</body></html>\n'
  );
}

// Watches, from before anything of the page runs, for the frame that has
// painted every row of the menu that holds text (rows): the latest of the
// rows' render times, as Element Timing reports them.
function watchForRows(rows) {
  window.mcevalRowsPainted = null;
  const times = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.identifier === 'first-screen') times.push(entry.renderTime || entry.loadTime);
    }
    if (times.length >= rows) window.mcevalRowsPainted = Math.max(...times);
  }).observe({ type: 'element', buffered: true });
}

// One load, timed: to the frame with every row painted, and for the page
// on to the program waiting at its menu. The CPU slowed rate times.
// A page built before this one (the baseline) has no rows timed: only its
// program's wait is.
async function timedLoad(context, url, { rows, rate, isPage, rowsTimed = true }) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.addInitScript(watchForRows, rows);
  const response = await page.goto(url);
  // Asked by time, not at each frame: the times are the page's own, and a
  // poll run in the page's frames is one more thing in them.
  await page.waitForFunction(
    ([isPage, rowsTimed]) =>
      (!rowsTimed || window.mcevalRowsPainted !== null) && (!isPage || window.mcevalProbe?.readyAt != null),
    [isPage, rowsTimed],
    { timeout: web.kDeadline, polling: 50 },
  );
  const times = await page.evaluate(() => ({ painted: window.mcevalRowsPainted, ready: window.mcevalProbe?.readyAt }));
  await page.close();
  return { ...times, fromServiceWorker: response?.fromServiceWorker() ?? false };
}

// The site folder and the static page, served from this machine.
async function serve(staticHtml) {
  const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.webmanifest': 'application/manifest+json',
  };
  const server = createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : request.url.slice(1);
    try {
      const body = name === 'static.html' ? staticHtml : readFileSync(join(siteDirectory, name));
      response.writeHead(200, { 'content-type': types[extname(name)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A fresh browser context for every load (no cache, no service worker),
// or the one context whose service worker, installed by a first visit,
// serves the site.
const freshContext = (browser) => browser.newContext(kScreen);
async function serviceWorkerContext(browser, url) {
  const context = await browser.newContext(kScreen);
  const first = await context.newPage();
  await first.goto(url);
  await web.waitFor(first, () => navigator.serviceWorker.controller !== null);
  await first.close();
  return context;
}

// The page and the static page by turns, each first in every other round,
// in each of the ways a page is opened: from disk, over http on a first
// visit, and from the service worker's cache (the static page over http).
// A ratio is the median of each round's.
async function againstStaticPage(browser, { rows, staticFile, baseline }) {
  const { server, url } = await serve(readFileSync(staticFile));
  const ways = [
    {
      name: 'from disk',
      page: pathToFileURL(web.shippedPage).href,
      static: pathToFileURL(staticFile).href,
      ...(baseline ? { baseline: pathToFileURL(baseline).href } : {}),
    },
    { name: 'first visit', page: url, static: `${url}static.html` },
    { name: "service worker's cache", page: url, static: `${url}static.html`, worker: true },
  ];
  const results = [];
  try {
    for (const rate of kCpuRates) {
      for (const way of ways) {
        const workerContext = way.worker ? await serviceWorkerContext(browser, url) : null;
        const load = async (which) => {
          const context = workerContext ?? (await freshContext(browser));
          try {
            const isPage = which !== 'static';
            const timed = await timedLoad(context, way[which], { rows, rate, isPage, rowsTimed: which !== 'baseline' });
            if (way.worker && isPage && !timed.fromServiceWorker) throw new Error('not from the service worker');
            return timed;
          } finally {
            if (workerContext === null) await context.close();
          }
        };
        const times = { page: [], static: [], ready: [], ratios: [], baseline: [], readyRatios: [] };
        const pages = way.baseline ? ['page', 'baseline'] : ['page'];
        for (const which of pages) await load(which); // the browser's first load of each, not counted
        for (let i = 0; i < kStaticRounds; ++i) {
          const order = [...pages, 'static'];
          if (i % 2 === 1) order.reverse();
          const round = {};
          for (const which of order) round[which] = await load(which);
          times.page.push(round.page.painted);
          times.ready.push(round.page.ready);
          times.static.push(round.static.painted);
          times.ratios.push(round.page.painted / round.static.painted);
          if (way.baseline) {
            times.baseline.push(round.baseline.ready);
            times.readyRatios.push(round.page.ready / round.baseline.ready);
          }
        }
        await workerContext?.close();
        results.push({ rate, way, times });
      }
    }
  } finally {
    server.close();
  }
  return results;
}

function printAgainstStaticPage(results) {
  for (const { rate, way, times } of results) {
    const what = `web menu painted, ${rate}x CPU, ${way.name}:`.padEnd(52);
    console.log(
      `${what}page ${median(times.page).toFixed(1)} ms, static page ${median(times.static).toFixed(1)} ms, ` +
        `ratio ${against(times.ratios, kStaticRatioLimit)}; ` +
        `the program waiting at it ${median(times.ready).toFixed(1)} ms`,
    );
    if (way.baseline) {
      console.log(
        `${`web program waiting, ${rate}x CPU, ${way.name}:`.padEnd(52)}page ${median(times.ready).toFixed(1)} ms, ` +
          `the page before ${median(times.baseline).toFixed(1)} ms, ratio ${against(times.readyRatios, kReadyLimit)}`,
      );
    }
  }
}

// The keys of a whole evaluation, typed ahead at the menu so that the
// program never waits for the driver: from "2" to the complete return
// prompt, everything is the program's own time.
async function pacingOverhead(browser) {
  const { page, context } = await web.openPage(browser, web.shippedPage);
  await web.settled(page);
  const keys = ['2', '1', '\r', '0', '\r', '1', '\r', '0', '\r', '1'];
  const started = await page.evaluate((typed) => {
    const { terminal } = window.mcevalProbe;
    const now = performance.now();
    for (const key of typed) terminal.input(key, true);
    return now;
  }, keys);
  await web.waitFor(
    page,
    () =>
      window.mcevalProbe.queuedKeys === 0 &&
      window.mcevalProbe.waitingForKey &&
      window.mcevalProbe.pendingWrites === 0 &&
      window.mcevalProbe.terminal.buffer.active.cursorY === 23,
  );
  const { settledAt, pauses } = await page.evaluate(() => window.mcevalProbe);
  await context.close();
  return { wall: settledAt - started, pauses };
}

// Main-thread task and script time of the page's renderer over the idle
// time. The terminal's input field has the focus, and a focused field costs
// the browser a little of its own (the caret's timer): the baseline is an
// empty page with a focused field.
const kBaseline = 'data:text/html,<textarea autofocus></textarea>';
async function idleCpu(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  if (url !== kBaseline) await web.settled(page);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () =>
    Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  await new Promise((resolve) => setTimeout(resolve, kIdleSeconds * 1000));
  const after = await metrics();
  await context.close();
  return {
    tasks: (after.TaskDuration - before.TaskDuration) * 1000,
    scripts: (after.ScriptDuration - before.ScriptDuration) * 1000,
  };
}

// The page's records: a fresh profile whose store holds `count` records,
// added straight into it, and the page opened on them.
const kSaveRounds = 9;
const kViewLongestTaskMs = 50;
async function pageWithRecords(browser, count) {
  const { page, context } = await web.openPage(browser, web.shippedPage);
  await web.settled(page);
  await web.recordsSettled(page);
  await page.evaluate(
    (n) =>
      new Promise((resolve, reject) => {
        const opened = indexedDB.open('mceval');
        opened.onsuccess = () => {
          const transaction = opened.result.transaction('records', 'readwrite');
          const store = transaction.objectStore('records');
          for (let i = 0; i < n; ++i) {
            const second = String(i % 60).padStart(2, '0');
            store.add({
              recorded_at: `2026-12-20T14:05:${second}+09:00`,
              note: `R${i % 7}`,
              code: '10110',
              advice: 'タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。',
            });
          }
          transaction.oncomplete = () => {
            opened.result.close();
            resolve();
          };
          transaction.onabort = () => reject(transaction.error);
        };
      }),
    count,
  );
  await page.reload();
  await web.settled(page);
  await web.recordsSettled(page);
  return { page, context };
}

// From the record handed over at the advice to the store's count shown
// again, evaluation after evaluation.
async function recordSaving(browser, kept) {
  const { page, context } = await pageWithRecords(browser, kept);
  const times = [];
  for (let i = 0; i < kSaveRounds; ++i) {
    await web.step(page, '21\r0\r1\r1\r');
    // The count of records on their way, read at every turn of the page:
    // a message comes at the next turn, sooner than a timer.
    await page.evaluate(() => {
      const { records } = window.mcevalProbe;
      window.saved = null;
      let started = null;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        if (started === null && records.pending > 0) started = performance.now();
        if (started !== null && records.pending === 0) {
          window.saved = performance.now() - started;
          return;
        }
        channel.port2.postMessage(null);
      };
      channel.port2.postMessage(null);
    });
    await web.typeKeys(page, '0');
    await web.waitFor(page, () => window.saved !== null);
    times.push(await page.evaluate(() => window.saved));
    await web.step(page, 'm');
  }
  await context.close();
  return median(times);
}

// The longest task from pressing 見る to the view drawn, at a CPU slowed
// down by rate; the browser reports each task of 50 ms or more.
async function viewLongestTask(browser, kept, rate) {
  const { page, context } = await pageWithRecords(browser, kept);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration))).observe({
      type: 'longtask',
    });
  });
  const drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
  await page.click('#view-records');
  await web.waitFor(page, (before) => window.mcevalProbe.recordsViewDrawn > before, drawn);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  const longest = await page.evaluate(() => Math.max(0, ...window.longTasks));
  await context.close();
  return longest;
}

// A record file of about 50 MB, made here, summed by the terminal
// program (--summary) and added to the view of the records: the view's time
// from the file picked to the view drawn, and its longest task.
const kLargeFileBytes = 50 * 1024 * 1024;
function largeRecordFile() {
  const advice = 'タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。';
  const lines = ['\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n'];
  const two = (n) => String(n).padStart(2, '0');
  for (let size = 0, i = 0; size < kLargeFileBytes; ++i) {
    const stamp = `2026-12-${two(1 + (Math.floor(i / 86400) % 28))}T${two(Math.floor(i / 3600) % 24)}:${two(Math.floor(i / 60) % 60)}:${two(i % 60)}+09:00`;
    const line = `${stamp},R${i % 9},1,0,1,1,0,10110,${advice}\r\n`;
    lines.push(line);
    size += Buffer.byteLength(line);
  }
  const path = join(mkdtempSync(join(tmpdir(), 'mceval-bench-')), 'records.csv');
  writeFileSync(path, lines.join(''));
  return path;
}

function terminalSummary(path) {
  const started = performance.now();
  execFileSync(resolve(import.meta.dirname, '../build/mceval'), ['--summary', path], { stdio: 'ignore' });
  return performance.now() - started;
}

async function viewOfLargeFile(browser, path) {
  const { page, context } = await web.openPage(browser, web.shippedPage);
  await web.settled(page);
  await web.recordsSettled(page);
  let drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
  await page.click('#view-records');
  await web.waitFor(page, (before) => window.mcevalProbe.recordsViewDrawn > before, drawn);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration))).observe({
      type: 'longtask',
    });
  });
  drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
  const started = performance.now();
  await page.setInputFiles('#records-view-files', path);
  await web.waitFor(page, (before) => window.mcevalProbe.recordsViewDrawn > before, drawn);
  const time = performance.now() - started;
  const longest = await page.evaluate(() => Math.max(0, ...window.longTasks));
  await context.close();
  return { time, longest };
}

const browser = await web.launchBrowser();
try {
  const shipped = readFileSync(web.shippedPage, 'utf8');
  const size = Buffer.byteLength(shipped);
  const bare = await bareTerminal();
  // The bare terminal as the page holds its own script: compressed.
  const terminalBytes = Buffer.byteLength(compressed(bare)) + Buffer.byteLength(xtermCss());
  const captured = await captureFirstScreen(browser);
  const staticFile = join(dirname(web.shippedPage), 'static.html');
  writeFileSync(staticFile, staticPage(captured.rows, fontBase64(shipped), captured.fontSize));
  const floorSize = statSync(staticFile).size;
  console.log(
    `web page size:                 ${size} bytes (${(size / 1048576).toFixed(2)} MiB; limit 1.5 MiB), ` +
      `static page of the menu ${floorSize} bytes`,
  );
  const { font, licence } = fontShare(shipped);
  console.log(
    `web embedded font:             ${font} bytes (${((100 * font) / size).toFixed(1)} % of the page) ` +
      `and its licence ${licence} bytes`,
  );
  console.log(
    `web program's share:           ${size - terminalBytes - font - licence} bytes of it besides the ` +
      `terminal's ${terminalBytes} (the bare terminal, bundled and compressed as the page's script is, and its ` +
      `styles) and the font (limit ${kShareLimit})`,
  );
  const rows = captured.rows.filter((row) => row.trim() !== '').length;
  const baseline = process.env.MCEVAL_BASELINE_PAGE ?? null;
  if (only !== 'records') printAgainstStaticPage(await againstStaticPage(browser, { rows, staticFile, baseline }));
  if (only === 'menu') {
    await browser.close();
    process.exit(0);
  }
  if (only !== 'records') {
    const { wall, pauses } = await pacingOverhead(browser);
    console.log(
      `web pacing overhead:           ${(wall / (pauses * kPauseStepMs)).toFixed(4)} ` +
        `(${wall.toFixed(0)} ms for ${pauses} pauses of ${kPauseStepMs} ms; goal <= 1.02)`,
    );
    for (const [shape, unit] of kPasteShapes) {
      const { longest } = await pasteInto(browser, unit, web.shippedPage);
      console.log(
        `web paste of 10 MiB, ${shape}:`.padEnd(38) +
          `longest task ${longest.toFixed(0)} ms until the program takes its keys (goal <= ${kLongestPasteTaskMs})`,
      );
    }
  }
  const [none, many] = [await recordSaving(browser, 0), await recordSaving(browser, 100_000)];
  console.log(
    `web saving a record:           median ${none.toFixed(1)} ms with none kept, ${many.toFixed(1)} ms with ` +
      `100,000 (${kSaveRounds} records each, from the advice to the count shown; goal: the same within noise)`,
  );
  for (const rate of [1, 4]) {
    const longest = await viewLongestTask(browser, 10_000, rate);
    console.log(
      `web view of 10,000 records:`.padEnd(38) +
        `longest task ${longest === 0 ? `under ${kViewLongestTaskMs}` : longest.toFixed(0)} ms opening it at ${rate}x CPU ` +
        `(goal under ${kViewLongestTaskMs} at 1x)`,
    );
  }
  const large = largeRecordFile();
  try {
    const terminal = terminalSummary(large);
    const { time, longest } = await viewOfLargeFile(browser, large);
    console.log(
      `web view of a 50 MB record file: ${time.toFixed(0)} ms from picked to drawn, the terminal's --summary ` +
        `${terminal.toFixed(0)} ms (goal within 2x); longest task ` +
        `${longest === 0 ? `under ${kViewLongestTaskMs}` : longest.toFixed(0)} ms (goal under ${kViewLongestTaskMs})`,
    );
  } finally {
    rmSync(dirname(large), { recursive: true, force: true });
  }
  if (only === 'records') {
    await browser.close();
    process.exit(0);
  }
  const blank = await idleCpu(browser, kBaseline);
  const menu = await idleCpu(browser, pathToFileURL(web.shippedPage).href);
  console.log(
    `web CPU waiting at the menu:   ${menu.tasks.toFixed(1)} ms of main-thread tasks, ` +
      `${menu.scripts.toFixed(1)} ms of it script, in ${kIdleSeconds} s (an empty page with a focused field: ` +
      `${blank.tasks.toFixed(1)} ms, ${blank.scripts.toFixed(1)} ms)`,
  );
} finally {
  await browser.close();
}
