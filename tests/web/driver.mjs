// One way of driving a page in each browser engine the page is tested in:
// Chromium (headless shell, through Playwright), WebKitGTK (its MiniBrowser
// through WebKitWebDriver, classic WebDriver, in a window under Xvfb) and
// Firefox ESR (WebDriver BiDi, which Firefox speaks itself, in a window under
// the same Xvfb, so that a paste can come from a real X clipboard). A page
// of each offers the same calls: evaluate, waitFor, press, paste, click,
// resize, goto, reload, close.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';

// A hang guard only: every wait ends as soon as its state is reached.
export const kDeadline = 60_000;

export const kEngines = ['chromium', 'webkit', 'firefox'];

const kChromium = process.env.MCEVAL_CHROMIUM ?? '/usr/bin/chromium-headless-shell';
const kFirefox = process.env.MCEVAL_FIREFOX ?? '/usr/bin/firefox-esr';
const kWebKitDriver = process.env.MCEVAL_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver';
const kMiniBrowser = process.env.MCEVAL_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// WebKitGTK's window is never narrower than this, whatever it is asked.
export const kWebKitLeastWidth = 447;

// Why an engine cannot run a case of this size here, or null where it can.
export function cannotRun(engine, { width }) {
  if (engine === 'webkit' && width < kWebKitLeastWidth) {
    return `WebKitGTK's window is at least ${kWebKitLeastWidth} px wide, not ${width}`;
  }
  return null;
}

// The page's script is handed over as its source, called with one argument,
// as Playwright calls it.
const called = (predicate) => `return (${predicate})(arguments[0]);`;

async function until(what, test) {
  const deadline = Date.now() + kDeadline;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`no state of ${what} within ${kDeadline} ms`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// ---- X display --------------------------------------------------------------

// What a child writes to one of its streams, once it has written text; or
// its end, if it ends first.
function written(child, stream, text) {
  return new Promise((resolve, reject) => {
    let said = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      said += chunk;
      if (said.includes(text)) resolve(said);
    });
    child.once('exit', (code) => reject(new Error(`${child.spawnfile} ended with ${code}: ${said}`)));
    child.once('error', reject);
  });
}

// One Xvfb for the process, started when first needed: the display number
// is the one it finds free and writes to -displayfd. It never resets, as an
// X server does by default when its last client leaves: a browser started
// while it resets (between two of WebKitGTK's sessions) cannot open it.
let display = null;
async function xDisplay() {
  display ??= (async () => {
    const server = spawn('Xvfb', ['-displayfd', '1', '-noreset', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const number = await written(server, server.stdout, '\n');
    server.unref();
    process.on('exit', () => server.kill());
    return { name: `:${number.trim()}`, server };
  })();
  return display;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// ---- Chromium ---------------------------------------------------------------

const kChromiumKeys = new Map([
  ['Enter', 'Enter'],
  ['Escape', 'Escape'],
  ['Control+c', 'Control+c'],
  ['Shift+Insert', 'Shift+Insert'],
]);

function chromiumPage(page) {
  return {
    engine: 'chromium',
    playwright: page,
    evaluate: (predicate, arg) => page.evaluate(predicate, arg),
    waitFor: (predicate, arg) => page.waitForFunction(predicate, arg, { timeout: kDeadline, polling: 'raf' }),
    press: (key) => page.keyboard.press(kChromiumKeys.get(key) ?? key),
    click: (selector) => page.click(selector),
    resize: (viewport) => page.setViewportSize(viewport),
    goto: (url) => page.goto(url).then(() => undefined),
    reload: () => page.reload().then(() => undefined),
    close: () => page.context().close(),
  };
}

async function launchChromium() {
  const browser = await chromium.launch({
    executablePath: kChromium,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  return {
    engine: 'chromium',
    version: browser.version(),
    async open(url, { viewport }) {
      const context = await browser.newContext({ viewport });
      const page = await context.newPage();
      await page.goto(url);
      return chromiumPage(page);
    },
    close: () => browser.close(),
  };
}

// ---- WebKitGTK --------------------------------------------------------------

const kWebDriverKeys = new Map([
  ['Enter', [Key.ENTER]],
  ['Escape', [Key.ESCAPE]],
  ['Control+c', [Key.CONTROL, 'c']],
  ['Shift+Insert', [Key.SHIFT, Key.INSERT]],
]);

// Its window's size less its page's: the window's own frame and bars. The
// window takes its new size after the call has answered, when the machine
// is busy: the page's size is waited for.
async function webkitResize(session, { width, height }) {
  const frame = await session.executeScript(
    'return [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight]',
  );
  await session
    .manage()
    .window()
    .setRect({ width: width + frame[0], height: height + frame[1] });
  const inner = () => session.executeScript('return [window.innerWidth, window.innerHeight]');
  try {
    await until(`WebKitGTK's page at ${width} x ${height}`, async () => {
      const [w, h] = await inner();
      return w === width && h === height;
    });
  } catch (error) {
    throw new Error(`WebKitGTK's page is ${(await inner()).join(' x ')}, not ${width} x ${height}`, { cause: error });
  }
}

// A session of WebKitWebDriver's, on a driver of its own. The driver is
// asked for it once it answers; what it and the browser it starts say on
// their standard error is kept for the message, should no session come
// (a hang guard: a browser that never comes up leaves the request
// unanswered).
async function webkitSession(env, capabilities) {
  const port = await freePort();
  const driver = spawn(kWebKitDriver, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  driver.stderr.setEncoding('utf8');
  driver.stderr.on('data', (chunk) => (said += chunk));
  const stop = async () => {
    driver.kill();
    if (driver.exitCode === null && driver.signalCode === null) await once(driver, 'exit');
  };
  const server = `http://127.0.0.1:${port}`;
  const ended = () => driver.exitCode !== null;
  await until('WebKitWebDriver answering', () =>
    fetch(`${server}/status`).then(
      (answer) => answer.ok,
      () => ended(),
    ),
  );
  try {
    if (ended()) throw new Error(`WebKitWebDriver ended with ${driver.exitCode}: ${said}`);
    // The session, its refusal, or the driver gone: whichever the driver
    // comes to, within the deadline every wait here has (a request that
    // hangs fails with what the driver and the browser said).
    let session = null;
    let refused = null;
    new Builder()
      .usingServer(server)
      .withCapabilities(capabilities)
      .build()
      .then(
        (made) => (session = made),
        (error) => (refused = error),
      );
    await until(`a WebKitGTK session (${said})`, () => session !== null || refused !== null || ended());
    if (refused !== null) throw refused;
    if (session === null) throw new Error(`WebKitWebDriver ended with ${driver.exitCode}: ${said}`);
    return { session, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

function webdriverPage(engine, session, stop) {
  return {
    engine,
    evaluate: (predicate, arg) => session.executeScript(called(predicate), arg),
    waitFor: (predicate, arg) =>
      until(String(predicate), () => session.executeScript(called(predicate), arg).then((value) => value)),
    async press(key) {
      const keys = kWebDriverKeys.get(key) ?? [key];
      let actions = session.actions();
      for (const k of keys) actions = actions.keyDown(k);
      for (const k of [...keys].reverse()) actions = actions.keyUp(k);
      await actions.perform();
    },
    click: async (selector) => (await session.findElement({ css: selector })).click(),
    resize: (viewport) => webkitResize(session, viewport),
    goto: (url) => session.get(url),
    reload: () => session.navigate().refresh(),
    close: stop,
  };
}

async function launchWebKit() {
  const { name } = await xDisplay();
  const env = { ...process.env, DISPLAY: name };
  // Each page in a session of its own, with its own driver: WebKitWebDriver
  // holds one session at a time.
  const sessions = new Set();
  const version = { value: null };
  return {
    engine: 'webkit',
    get version() {
      return version.value;
    },
    async open(url, { viewport }) {
      const { session, stop: stopDriver } = await webkitSession(env, {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation'] },
      });
      version.value = (await session.getCapabilities()).get('browserVersion');
      const stop = async () => {
        sessions.delete(stop);
        await session.quit().catch(() => {});
        await stopDriver();
      };
      sessions.add(stop);
      await webkitResize(session, viewport);
      await session.get(url);
      return webdriverPage('webkit', session, stop);
    },
    close: () => Promise.all([...sessions].map((stop) => stop())),
  };
}

// ---- Firefox ----------------------------------------------------------------

const kPuppeteerKeys = new Map([
  ['Control+c', ['Control', 'c']],
  ['Shift+Insert', ['Shift', 'Insert']],
]);

function firefoxPage(page, context, displayName) {
  return {
    engine: 'firefox',
    evaluate: (predicate, arg) => page.evaluate(predicate, arg),
    waitFor: (predicate, arg) => page.waitForFunction(predicate, { timeout: kDeadline, polling: 'raf' }, arg),
    async press(key) {
      const keys = kPuppeteerKeys.get(key) ?? [key];
      for (const k of keys) await page.keyboard.down(k);
      for (const k of [...keys].reverse()) await page.keyboard.up(k);
    },
    click: (selector) => page.click(selector),
    resize: (viewport) => page.setViewport(viewport),
    goto: (url) => page.goto(url).then(() => undefined),
    reload: () => page.reload().then(() => undefined),
    display: displayName,
    close: () => context.close(),
  };
}

async function launchFirefox() {
  const { name } = await xDisplay();
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: kFirefox,
    headless: false,
    env: { ...process.env, DISPLAY: name },
  });
  return {
    engine: 'firefox',
    version: (await browser.version()).replace(/^firefox\//, ''),
    async open(url, { viewport }) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      await page.goto(url);
      return firefoxPage(page, context, name);
    },
    close: () => browser.close(),
  };
}

// A page of Playwright's, opened by a test of its own, driven as the others.
const driven = new WeakMap();
export function drive(page) {
  if (page.engine !== undefined) return page;
  if (!driven.has(page)) driven.set(page, chromiumPage(page));
  return driven.get(page);
}

export function launch(engine) {
  if (engine === 'chromium') return launchChromium();
  if (engine === 'webkit') return launchWebKit();
  if (engine === 'firefox') return launchFirefox();
  throw new Error(`no engine ${engine}`);
}

// Text put on the X clipboard of a page's display, held there until the
// returned call ends its owner (xclip, which answers every request for it).
export async function clipboardHolding(page, text) {
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-in'], {
    env: { ...process.env, DISPLAY: page.display },
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  const holding = written(owner, owner.stderr, 'Waiting for selection requests');
  owner.stdin.end(text);
  // xclip -quiet says so once it holds the selection.
  await holding;
  return async () => {
    owner.kill();
    if (owner.exitCode === null) await once(owner, 'exit');
  };
}
