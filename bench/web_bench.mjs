// The page's figures: its size, the embedded font's share and the
// program's, the time from navigation to the complete menu prompt against a
// floor page and from the site's service worker, the pacing overhead of a
// whole evaluation, and the CPU the page uses while it waits at the menu.
//
// The floor page holds the same terminal (xterm.js and its styles, as the
// page holds them) with the same options, and writes the bytes the program
// writes up to its menu prompt in one go: the least any page that shows the
// menu has to load. A second floor page holds the page's document and
// styles around the same terminal and runs none of the page's scripts: how
// much of the gap the controls alone take. All are opened from file:// by
// turns in one browser, so that a busy moment weighs on each; a ratio is the
// median of each round's.
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { fill, script, terminalParts } from '../web/assemble.mjs';
import * as web from '../tests/web/page.mjs';

const siteDirectory = process.env.MCEVAL_SITE ?? resolve(import.meta.dirname, '../build-web/site');

// One load varies by about 6 % either way on a shared machine (the floor
// page against itself): the median of 31 rounds' ratios is good to about
// 2 or 3 %.
const kRounds = 31;
const kNavigations = 10;
const kIdleSeconds = 5;
const kStepMs = 15;
const kShareLimit = 150 * 1024;
const kRatioLimit = 1.1;

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * q + 0.5)];
const median = (values) => quantile(values, 0.5);

// What the program hands the terminal up to its first wait for a key, and
// the terminal's options as the page set them, read from the shipped page
// opened as the timed loads open it: the font size it fits is the floor's.
async function captureMenu(browser) {
  const { page, context } = await web.openPage(browser, web.shippedPage, {
    initScript: () => {
      const written = [];
      window.mcevalCapture = { written, options: null };
      let create;
      Object.defineProperty(window, 'createMceval', {
        configurable: true,
        get: () =>
          create &&
          ((options) => {
            const { host } = options;
            let waited = false;
            window.mcevalCapture.options = { ...window.mcevalProbe.terminal.options };
            return create({
              ...options,
              host: {
                ...host,
                write(bytes) {
                  if (!waited) written.push(...bytes);
                  host.write(bytes);
                },
                keys() {
                  waited = true;
                  return host.keys();
                },
              },
            });
          }),
        set: (value) => {
          create = value;
        },
      });
    },
  });
  await web.waitFor(page, () => window.mcevalProbe.readyAt !== null);
  const { written, options } = await page.evaluate(() => window.mcevalCapture);
  await context.close();
  if (written.length === 0 || options === null) throw new Error('nothing captured from the page');
  return { bytes: written, options };
}

// The page's embedded font, as the page holds it, for the floor page too:
// the font is the terminal's, not the program's.
function embeddedFontScript(html) {
  const found = html.match(/\/\* The embedded font:[\s\S]*?const mcevalFontBase64 = "[^"]*";/);
  return found ? found[0] : '';
}

// The page's own styles and its document (the terminal's place, the
// controls) without any of its scripts: what the page shows around the
// terminal, laid out and drawn, and nothing it runs.
function pageDocument(html) {
  // The first style element is xterm.js's, which the floor page has already.
  const styles = [...html.matchAll(/^<style>[\s\S]*?<\/style>/gm)].map((found) => found[0]);
  const main = html.match(/<main>[\s\S]*?<\/main>/);
  if (styles.length !== 2 || !main) throw new Error('the page is not laid out as the benchmark expects');
  return { FLOOR_STYLE: styles[1], FLOOR_BODY: main[0] };
}

// The floor page, and with withControls the same with the page's document
// around its terminal; html is the page's.
function writeFloorPage(html, captured, { withControls = false } = {}) {
  const template = readFileSync(new URL('floor_page.html', import.meta.url), 'utf8');
  const floor = fill(template, {
    ...terminalParts(),
    ...(withControls ? pageDocument(html) : { FLOOR_STYLE: '', FLOOR_BODY: '<div id="terminal"></div>' }),
    FLOOR_FONT: embeddedFontScript(html),
    FLOOR_OPTIONS: script(JSON.stringify(captured.options)),
    FLOOR_BYTES: JSON.stringify(captured.bytes),
  });
  const path = join(dirname(web.shippedPage), withControls ? 'floor_with_controls.html' : 'floor.html');
  writeFileSync(path, floor);
  return path;
}

async function timeToMenu(browser, file) {
  const { page, context } = await web.openPage(browser, file);
  await web.waitFor(page, () => window.mcevalProbe.readyAt !== null);
  const { readyAt, fontSize } = await page.evaluate(() => ({
    readyAt: window.mcevalProbe.readyAt,
    fontSize: window.mcevalProbe.terminal.options.fontSize,
  }));
  await context.close();
  return { readyAt, fontSize };
}

// The page, the floor page and the floor page with the page's document, by
// turns, each in every place of the order in turn. All must have drawn the
// terminal at the same font size, or they did not do the same work. Each
// ratio is to the floor page of the same round.
async function rounds(browser, floor, floorWithControls) {
  const files = [web.shippedPage, floor, floorWithControls];
  const times = files.map(() => []);
  await timeToMenu(browser, web.shippedPage); // the browser's first load, not counted
  for (let i = 0; i < kRounds; ++i) {
    const loads = [];
    for (let k = 0; k < files.length; ++k) {
      const which = (i + k) % files.length;
      loads[which] = await timeToMenu(browser, files[which]);
    }
    if (new Set(loads.map((load) => load.fontSize)).size !== 1) {
      throw new Error(`the page and the floor pages drew at ${loads.map((load) => load.fontSize).join(', ')} px`);
    }
    loads.forEach((load, k) => times[k].push(load.readyAt));
  }
  const ratios = (k) => times[k].map((time, i) => time / times[1][i]);
  return { page: times[0], floor: times[1], withControls: times[2], ratios: ratios(0), controlsRatios: ratios(2) };
}

// The font as the page holds it (base64 in a script), and the licence that
// goes with it.
function fontShare(html) {
  const font = html.match(/const mcevalFontBase64 = "([^"]*)"/)[1].length;
  const licence = html.match(/\/\* The embedded font:[\s\S]*?\*\//)[0].length;
  return { font, licence };
}

// The site served from this machine, its service worker installed by a first
// visit: each load after it comes from the worker's cache.
async function timeToMenuFromCache(browser) {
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
    const times = [];
    for (let i = 0; i < kNavigations; ++i) {
      const page = await context.newPage();
      const response = await page.goto(url);
      if (!response.fromServiceWorker()) throw new Error('the page did not come from the service worker');
      await web.waitFor(page, () => window.mcevalProbe.readyAt !== null);
      times.push(await page.evaluate(() => window.mcevalProbe.readyAt));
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

const browser = await web.launchBrowser();
try {
  const shipped = readFileSync(web.shippedPage, 'utf8');
  const size = Buffer.byteLength(shipped);
  const terminalBytes = Object.values(terminalParts()).reduce((sum, part) => sum + Buffer.byteLength(part), 0);
  const captured = await captureMenu(browser);
  const floor = writeFloorPage(shipped, captured);
  const floorWithControls = writeFloorPage(shipped, captured, { withControls: true });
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
      `terminal's ${terminalBytes} and the font (limit ${kShareLimit})`,
  );
  const times = await rounds(browser, floor, floorWithControls);
  const spread = (ratios) =>
    `the middle half ${quantile(ratios, 0.25).toFixed(2)} to ${quantile(ratios, 0.75).toFixed(2)}`;
  console.log(
    `web navigation to menu prompt: median ${median(times.page).toFixed(1)} ms, floor page ` +
      `${median(times.floor).toFixed(1)} ms, ratio ${median(times.ratios).toFixed(3)} ` +
      `(median of ${kRounds} rounds, ${spread(times.ratios)}; limit ${kRatioLimit.toFixed(2)})`,
  );
  console.log(
    `web the same, floor page with the page's document and no script: median ` +
      `${median(times.withControls).toFixed(1)} ms, ratio ${median(times.controlsRatios).toFixed(3)} to the floor ` +
      `(${spread(times.controlsRatios)})`,
  );
  const cached = await timeToMenuFromCache(browser);
  console.log(
    `web navigation to menu prompt: median ${median(cached).toFixed(1)} ms, ` +
      `max ${Math.max(...cached).toFixed(1)} ms over ${kNavigations} loads from the service worker's cache`,
  );
  const { wall, pauses } = await pacingOverhead(browser);
  console.log(
    `web pacing overhead:           ${(wall / (pauses * kStepMs)).toFixed(4)} ` +
      `(${wall.toFixed(0)} ms for ${pauses} pauses of ${kStepMs} ms; goal <= 1.02)`,
  );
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
