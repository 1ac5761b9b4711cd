// The page's figures: its size and the embedded font's share of it, the
// time from navigation to the complete menu prompt (from disk, and from the
// site's service worker), the pacing overhead of a whole evaluation, and the
// CPU the page uses while it waits at the menu.
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import * as web from '../tests/web/page.mjs';

const siteDirectory = process.env.MCEVAL_SITE ?? resolve(import.meta.dirname, '../build-web/site');

const kNavigations = 10;
const kIdleSeconds = 5;
const kStepMs = 15;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function timeToMenu(browser) {
  const times = [];
  for (let i = 0; i < kNavigations; ++i) {
    const { page, context } = await web.openPage(browser, web.shippedPage);
    await web.waitFor(page, () => window.mceval.readyAt !== null);
    times.push(await page.evaluate(() => window.mceval.readyAt));
    await context.close();
  }
  return times;
}

// The font as the page holds it (base64 in a script), and the licence that
// goes with it.
function fontShare(page) {
  const html = readFileSync(page, 'utf8');
  const font = html.match(/const mcevalFontBase64 = "([^"]*)"/)[1].length;
  const licence = html.match(/\/\* The embedded font:[\s\S]*?\*\//)[0].length;
  return { font, licence };
}

// The site served from this machine, its service worker installed by a first
// visit: each load after it comes from the worker's cache.
async function timeToMenuFromCache(browser) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.webmanifest': 'application/manifest+json' };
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
    const times = [];
    for (let i = 0; i < kNavigations; ++i) {
      const page = await context.newPage();
      const response = await page.goto(url);
      if (!response.fromServiceWorker()) throw new Error('the page did not come from the service worker');
      await web.waitFor(page, () => window.mceval.readyAt !== null);
      times.push(await page.evaluate(() => window.mceval.readyAt));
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
    const { terminal } = window.mceval;
    const now = performance.now();
    for (const key of typed) terminal.input(key, true);
    return now;
  }, keys);
  await web.waitFor(page, () => window.mceval.queuedKeys === 0 && window.mceval.waitingForKey &&
      window.mceval.pendingWrites === 0 && window.mceval.terminal.buffer.active.cursorY === 23);
  const { settledAt, pauses } = await page.evaluate(() => window.mceval);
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
  const { font, licence } = fontShare(web.shippedPage);
  console.log(`web page size:                 ${size} bytes (${(size / 1048576).toFixed(2)} MiB), of it the font ` +
      `${font} bytes (${((100 * font) / size).toFixed(1)} %) and its licence ${licence} bytes; ` +
      `without them ${size - font - licence} bytes (limit 1.5 MiB)`);
  const times = await timeToMenu(browser);
  console.log(`web navigation to menu prompt: median ${median(times).toFixed(1)} ms, ` +
      `max ${Math.max(...times).toFixed(1)} ms over ${kNavigations} loads from file:// (goal < 300 ms)`);
  const cached = await timeToMenuFromCache(browser);
  console.log(`web navigation to menu prompt: median ${median(cached).toFixed(1)} ms, ` +
      `max ${Math.max(...cached).toFixed(1)} ms over ${kNavigations} loads from the service worker's cache (goal < 300 ms)`);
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
