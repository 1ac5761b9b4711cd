// The page's figures: its size, the embedded font's share and the
// program's, the time from navigation to the complete menu prompt against a
// floor page and from the site's service worker, the pacing overhead of a
// whole evaluation, the longest task of a 10 MiB paste of each shape,
// saving a record with none and 100,000 kept, the longest task opening the
// view of 10,000 records, a 50 MB record file added to the view against the
// terminal's --summary of it, and the CPU the page uses while it waits at
// the menu.
//
// The floor page is the page's own document and styles with its script
// taken out and a bare terminal put in (bench/bare_terminal.js): the same
// xterm.js build, font and font size, written the bytes the program writes
// up to its menu prompt in one go. What the page does beyond it is its own
// cost: the program, its start, the records, the fit. Both are opened from
// file:// by turns in one browser, so that a busy moment weighs on each,
// and both are timed alike, by what a person sees: from navigation to the
// first animation frame at which the terminal's rows hold the complete
// menu prompt. A ratio is the median of each round's.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';
import { bundleOptions, script, sharedConstants, xtermCss } from '../web/assemble.mjs';
import * as web from '../tests/web/page.mjs';
import { kPasteShapes, pasteInto } from '../tests/web/paste.mjs';

const siteDirectory = process.env.MCEVAL_SITE ?? resolve(import.meta.dirname, '../build-web/site');
// The shipped program's pause step, as its page was built with it.
const program = resolve(import.meta.dirname, '../build-web/web/mceval');
const { kPauseStepMs } = await sharedConstants(`${program}.js`, `${program}.wasm`);

// One round's ratio varies by a fifth or more either way on a shared
// machine (the frame a load lands in, and the load itself): the median of
// 61 rounds' ratios is good to about 3 %, of 31 only to about 5 %.
const kRounds = 61;
const kNavigations = 10;
const kIdleSeconds = 5;
const kShareLimit = 150 * 1024;
const kRatioLimit = 1.1;
const kLongestPasteTaskMs = 200;

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * q + 0.5)];
const median = (values) => quantile(values, 0.5);

// What the program hands the terminal up to its first wait for a key, the
// terminal's options as the page set them, and the text of the terminal's
// rows once they show the menu prompt, read from the shipped page opened
// as the timed loads open it: the font size it fits is the floor's. The
// page shows its probe once the terminal is open, before the program
// starts; the terminal's writes are watched from then on.
async function captureMenu(browser) {
  const { page, context } = await web.openPage(browser, web.shippedPage, { initScript: web.recordedTerminal });
  await web.settled(page);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const captured = await page.evaluate(() => ({
    written: window.written.filter(({ beforeReady }) => beforeReady).flatMap(({ bytes }) => bytes),
    options: window.terminalOptions ?? null,
    rows: document.querySelector('.xterm-rows').textContent,
  }));
  await context.close();
  if (captured.written.length === 0 || captured.options === null) throw new Error('nothing captured from the page');
  return captured;
}

// The bare terminal, bundled as the page bundles its own script.
async function bareTerminal() {
  const result = await build({ ...bundleOptions, entryPoints: [join(import.meta.dirname, 'bare_terminal.js')] });
  return result.outputFiles[0].text;
}

// The floor page: the page with its script and the program's WebAssembly
// taken out, the bare terminal and what it writes put in.
function writeFloorPage(html, captured, bare) {
  const pageScript = /<script id="mceval-page">\n[\s\S]*?\n<\/script>/;
  const wasm = /(<script type="application\/octet-stream" id="mceval-wasm">)[^<]*(<\/script>)/;
  if (!pageScript.test(html) || !wasm.test(html)) throw new Error('the page is not laid out as the benchmark expects');
  const json = (id, value) => `<script type="application/json" id="${id}">${script(JSON.stringify(value))}</script>`;
  const floor = html
    .replace(wasm, '$1$2')
    .replace(
      pageScript,
      () =>
        `${json('floor-options', captured.options)}\n${json('floor-bytes', captured.written)}\n` +
        `<script id="mceval-page">\n${script(bare)}\n</script>`,
    );
  const path = join(dirname(web.shippedPage), 'floor.html');
  writeFileSync(path, floor);
  return path;
}

// Watches, from before anything of the page runs, for the first animation
// frame at which the terminal's rows hold the complete menu prompt: the
// frame's time is that of the frame whose rendering made them so.
function watchForMenu(rows) {
  window.mcevalMenuFrame = null;
  const observer = new MutationObserver(() => {
    const shown = document.querySelector('.xterm-rows');
    if (shown === null || shown.textContent !== rows) return;
    window.mcevalMenuFrame = document.timeline.currentTime;
    observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
}

async function timeToMenu(browser, file, rows) {
  const { page, context } = await web.openPage(browser, file, { initScript: watchForMenu, initArg: rows });
  await web.waitFor(page, () => window.mcevalMenuFrame !== null);
  const { frame, fontSize } = await page.evaluate(() => ({
    frame: window.mcevalMenuFrame,
    fontSize: window.mcevalProbe.terminal.options.fontSize,
  }));
  await context.close();
  return { frame, fontSize };
}

// The page and the floor page by turns, each first in every other round.
// Both must have drawn the terminal at the same font size, or they did not
// do the same work. Each ratio is to the floor page of the same round.
async function rounds(browser, floor, rows) {
  const files = [web.shippedPage, floor];
  const times = files.map(() => []);
  await timeToMenu(browser, web.shippedPage, rows); // the browser's first load, not counted
  for (let i = 0; i < kRounds; ++i) {
    const loads = [];
    for (let k = 0; k < files.length; ++k) {
      const which = (i + k) % files.length;
      loads[which] = await timeToMenu(browser, files[which], rows);
    }
    if (new Set(loads.map((load) => load.fontSize)).size !== 1) {
      throw new Error(`the page and the floor page drew at ${loads.map((load) => load.fontSize).join(', ')} px`);
    }
    loads.forEach((load, k) => times[k].push(load.frame));
  }
  return { page: times[0], floor: times[1], ratios: times[0].map((time, i) => time / times[1][i]) };
}

// The font as the page holds it (base64 in a data element), and the
// licence that goes with it.
function fontShare(html) {
  const font = html.match(/<script type="application\/octet-stream" id="mceval-font">([^<]*)</)[1].length;
  const licence = html.match(/<script type="text\/plain" id="mceval-font-licence">([^<]*)</)[1].length;
  return { font, licence };
}

// The site served from this machine, its service worker installed by a first
// visit: each load after it comes from the worker's cache. Timed as the
// loads from disk are, to the first frame whose rows hold the menu prompt,
// and on to the program waiting at it (the page shows its first screen
// before the program has started).
async function timeToMenuFromCache(browser, rows) {
  const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.webmanifest': 'application/manifest+json',
  };
  const server = createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : request.url.slice(1);
    try {
      const body = readFileSync(join(siteDirectory, name));
      response.writeHead(200, { 'content-type': types[extname(name)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const context = await browser.newContext();
  try {
    const first = await context.newPage();
    await first.goto(url);
    await web.waitFor(first, () => navigator.serviceWorker.controller !== null);
    await first.close();
    const times = { frame: [], waiting: [] };
    for (let i = 0; i < kNavigations; ++i) {
      const page = await context.newPage();
      await page.addInitScript(watchForMenu, rows);
      const response = await page.goto(url);
      if (!response.fromServiceWorker()) throw new Error('the page did not come from the service worker');
      await web.waitFor(page, () => window.mcevalMenuFrame !== null && window.mcevalProbe.readyAt !== null);
      const { frame, waiting } = await page.evaluate(() => ({
        frame: window.mcevalMenuFrame,
        waiting: window.mcevalProbe.readyAt,
      }));
      times.frame.push(frame);
      times.waiting.push(waiting);
      await page.close();
    }
    return times;
  } finally {
    await context.close();
    server.close();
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
  const terminalBytes = Buffer.byteLength(bare) + Buffer.byteLength(xtermCss());
  const captured = await captureMenu(browser);
  const floor = writeFloorPage(shipped, captured, bare);
  const floorSize = statSync(floor).size;
  console.log(
    `web page size:                 ${size} bytes (${(size / 1048576).toFixed(2)} MiB; limit 1.5 MiB), ` +
      `floor page ${floorSize} bytes`,
  );
  const { font, licence } = fontShare(shipped);
  console.log(
    `web embedded font:             ${font} bytes (${((100 * font) / size).toFixed(1)} % of the page) ` +
      `and its licence ${licence} bytes`,
  );
  console.log(
    `web program's share:           ${size - terminalBytes - font - licence} bytes of it besides the ` +
      `terminal's ${terminalBytes} (the bare terminal, bundled, and its styles) and the font (limit ${kShareLimit})`,
  );
  const times = await rounds(browser, floor, captured.rows);
  const spread = (ratios) =>
    `the middle half ${quantile(ratios, 0.25).toFixed(2)} to ${quantile(ratios, 0.75).toFixed(2)}`;
  console.log(
    `web navigation to the frame with the menu prompt: median ${median(times.page).toFixed(1)} ms, floor page ` +
      `${median(times.floor).toFixed(1)} ms, ratio ${median(times.ratios).toFixed(3)} ` +
      `(median of ${kRounds} rounds, ${spread(times.ratios)}; limit ${kRatioLimit.toFixed(2)})`,
  );
  const cached = await timeToMenuFromCache(browser, captured.rows);
  console.log(
    `web navigation to the frame with the menu prompt: median ${median(cached.frame).toFixed(1)} ms, ` +
      `max ${Math.max(...cached.frame).toFixed(1)} ms over ${kNavigations} loads from the service worker's cache; ` +
      `the program waiting at it: median ${median(cached.waiting).toFixed(1)} ms`,
  );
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
