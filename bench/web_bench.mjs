// The page's figures: its size and the program's share of it, the time from
// navigation to the complete menu prompt against a floor page, the pacing
// overhead of a whole evaluation, and the CPU the page uses while it waits at
// the menu.
//
// The floor page holds the same terminal (xterm.js and its styles, as the
// page holds them) with the same options, and writes the bytes the program
// writes up to its menu prompt in one go: the least any page that shows the
// menu has to load. Both are opened from file:// by turns in one browser, so
// that a busy moment weighs on both; the ratio is the median of each pair's.
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { fill, script, terminalParts } from '../web/assemble.mjs';
import * as web from '../tests/web/page.mjs';

const kPairs = 21;
const kIdleSeconds = 5;
const kStepMs = 15;
const kShareLimit = 150 * 1024;
const kRatioLimit = 1.10;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// What the program hands the terminal up to its first wait for a key, and
// the terminal's options as the page set them, read from the shipped page.
async function captureMenu(browser) {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    const written = [];
    window.mcevalCapture = { written, options: null };
    let create;
    Object.defineProperty(window, 'createMceval', {
      configurable: true,
      get: () => create && ((options) => {
        const { host } = options;
        let waited = false;
        window.mcevalCapture.options = { ...window.mcevalProbe.terminal.options };
        return create({ ...options, host: { ...host,
          write(bytes) { if (!waited) written.push(...bytes); host.write(bytes); },
          keys() { waited = true; return host.keys(); },
        } });
      }),
      set: (value) => { create = value; },
    });
  });
  const page = await context.newPage();
  await page.goto(pathToFileURL(web.shippedPage).href);
  await web.waitFor(page, () => window.mcevalProbe.readyAt !== null);
  const { written, options } = await page.evaluate(() => window.mcevalCapture);
  await context.close();
  if (written.length === 0 || options === null) throw new Error('nothing captured from the page');
  return { bytes: written, options };
}

function writeFloorPage(captured) {
  const template = readFileSync(new URL('floor_page.html', import.meta.url), 'utf8');
  const html = fill(template, {
    ...terminalParts(),
    FLOOR_OPTIONS: script(JSON.stringify(captured.options)),
    FLOOR_BYTES: JSON.stringify(captured.bytes),
  });
  const path = join(dirname(web.shippedPage), 'floor.html');
  writeFileSync(path, html);
  return path;
}

async function timeToMenu(browser, file) {
  const { page, context } = await web.openPage(browser, file);
  await web.waitFor(page, () => window.mcevalProbe.readyAt !== null);
  const readyAt = await page.evaluate(() => window.mcevalProbe.readyAt);
  await context.close();
  return readyAt;
}

// Pairs by turns, each time the other one first.
async function pairs(browser, floor) {
  const result = { page: [], floor: [], ratios: [] };
  await timeToMenu(browser, web.shippedPage);  // the browser's first load, not counted
  for (let i = 0; i < kPairs; ++i) {
    let ours;
    let theirs;
    if (i % 2 === 0) {
      ours = await timeToMenu(browser, web.shippedPage);
      theirs = await timeToMenu(browser, floor);
    } else {
      theirs = await timeToMenu(browser, floor);
      ours = await timeToMenu(browser, web.shippedPage);
    }
    result.page.push(ours);
    result.floor.push(theirs);
    result.ratios.push(ours / theirs);
  }
  return result;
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
  await web.waitFor(page, () => window.mcevalProbe.queuedKeys === 0 && window.mcevalProbe.waitingForKey &&
      window.mcevalProbe.pendingWrites === 0 && window.mcevalProbe.terminal.buffer.active.cursorY === 23);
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
  const metrics = async () => Object.fromEntries(
      (await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  await new Promise((resolve) => setTimeout(resolve, kIdleSeconds * 1000));
  const after = await metrics();
  await context.close();
  return {
    tasks: (after.TaskDuration - before.TaskDuration) * 1000,
    scripts: (after.ScriptDuration - before.ScriptDuration) * 1000,
  };
}

const browser = await web.launchBrowser();
try {
  const size = statSync(web.shippedPage).size;
  const terminalBytes = Object.values(terminalParts()).reduce((sum, part) => sum + Buffer.byteLength(part), 0);
  const floor = writeFloorPage(await captureMenu(browser));
  const floorSize = statSync(floor).size;
  console.log(`web page size:                 ${size} bytes (${(size / 1048576).toFixed(2)} MiB; limit 1.5 MiB), ` +
      `floor page ${floorSize} bytes`);
  console.log(`web program's share:           ${size - terminalBytes} bytes of it besides the terminal's ` +
      `${terminalBytes} (limit ${kShareLimit})`);
  const times = await pairs(browser, floor);
  console.log(`web navigation to menu prompt: median ${median(times.page).toFixed(1)} ms, floor page ` +
      `${median(times.floor).toFixed(1)} ms, ratio ${median(times.ratios).toFixed(3)} ` +
      `(median of ${kPairs} pairs; limit ${kRatioLimit.toFixed(2)})`);
  const { wall, pauses } = await pacingOverhead(browser);
  console.log(`web pacing overhead:           ${(wall / (pauses * kStepMs)).toFixed(4)} ` +
      `(${wall.toFixed(0)} ms for ${pauses} pauses of ${kStepMs} ms; goal <= 1.02)`);
  const blank = await idleCpu(browser, kBaseline);
  const menu = await idleCpu(browser, pathToFileURL(web.shippedPage).href);
  console.log(`web CPU waiting at the menu:   ${menu.tasks.toFixed(1)} ms of main-thread tasks, ` +
      `${menu.scripts.toFixed(1)} ms of it script, in ${kIdleSeconds} s (an empty page with a focused field: ` +
      `${blank.tasks.toFixed(1)} ms, ${blank.scripts.toFixed(1)} ms)`);
} finally {
  await browser.close();
}
