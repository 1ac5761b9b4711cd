// The page's figures: its size, the time from navigation to the complete
// menu prompt, the pacing overhead of a whole evaluation, and the CPU the
// page uses while it waits at the menu.
import { statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import * as web from '../tests/web/page.mjs';

const kNavigations = 10;
const kIdleSeconds = 5;
const kStepMs = 15;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function timeToMenu(browser) {
  const times = [];
  for (let i = 0; i < kNavigations; ++i) {
    const { page, context } = await web.openPage(browser, web.shippedPage);
    await web.waitFor(page, () => window.mcevalProbe.readyAt !== null);
    times.push(await page.evaluate(() => window.mcevalProbe.readyAt));
    await context.close();
  }
  return times;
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
  console.log(`web page size:                 ${size} bytes (${(size / 1048576).toFixed(2)} MiB; limit 1.5 MiB)`);
  const times = await timeToMenu(browser);
  console.log(`web navigation to menu prompt: median ${median(times).toFixed(1)} ms, ` +
      `max ${Math.max(...times).toFixed(1)} ms over ${kNavigations} loads (goal < 300 ms)`);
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
