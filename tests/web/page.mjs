// Drives the page in headless Chromium and reads its terminal back, in the
// same form as the terminal version's screens (mceval_terminal_screens).
// The helpers that wait, type and read take a Playwright page or a page of
// any engine's (driver.mjs).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { drive, kDeadline } from './driver.mjs';

const root = resolve(import.meta.dirname, '../..');
export const shippedPage = process.env.MCEVAL_PAGE ?? resolve(root, 'build-web/mceval.html');
export const fastPage = process.env.MCEVAL_FAST_PAGE ?? resolve(root, 'build-web/mceval_fastpause.html');
const terminalScreensTool =
  process.env.MCEVAL_TERMINAL_SCREENS ?? resolve(root, 'build-test/tests/web/mceval_terminal_screens');
const browserPath = process.env.MCEVAL_CHROMIUM ?? '/usr/bin/chromium-headless-shell';

export { kDeadline };

// env: the browser's environment (FONTCONFIG_FILE, to hide the system's fonts).
export async function launchBrowser({ env } = {}) {
  const asRoot = process.getuid?.() === 0;
  return chromium.launch({
    ...(env ? { env: { ...process.env, ...env } } : {}),
    executablePath: browserPath,
    headless: true,
    // Chromium's sandbox cannot run as root; anyone else keeps it.
    chromiumSandbox: !asRoot,
    // The network here is closed, and the page must not need it anyway.
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

// Opens a page from disk and records every request it makes besides itself.
// A phone or a tablet is a viewport with isMobile and hasTouch (and its
// deviceScaleFactor). initScript (one, or a list run in its order) runs in
// the page before any of its own, given initArg; contextOptions are
// Playwright's (reducedMotion, javaScriptEnabled, ...).
export async function openPage(
  browser,
  file = fastPage,
  {
    url = pathToFileURL(file).href,
    hasTouch = false,
    isMobile = false,
    deviceScaleFactor = 1,
    viewport = { width: 1280, height: 800 },
    initScript = null,
    initArg = undefined,
    contextOptions = {},
  } = {},
) {
  if (!existsSync(file)) throw new Error(`${file} is missing: make web builds it`);
  const context = await browser.newContext({ viewport, hasTouch, isMobile, deviceScaleFactor, ...contextOptions });
  const page = await context.newPage();
  for (const script of [initScript].flat()) if (script !== null) await page.addInitScript(script, initArg);
  const requests = [];
  page.on('request', (request) => {
    if (request.url() !== url) requests.push(request.url());
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return { page, context, requests, errors, url };
}

// Init scripts (openPage) that the tests and the benchmark share.
//
// The page's animation frames, held from when window.heldFrames is made a
// list until window.letFramesGo() lets them go: the page's frames only,
// since waitFor polls from a world of its own (poll by time meanwhile).
export function holdableFrames() {
  const frame = window.requestAnimationFrame.bind(window);
  window.heldFrames = null;
  window.requestAnimationFrame = (callback) => {
    if (window.heldFrames === null) return frame(callback);
    window.heldFrames.push(callback);
    return 0;
  };
  window.letFramesGo = () => {
    const held = window.heldFrames;
    window.heldFrames = null;
    for (const callback of held) frame(callback);
  };
}

// The program's module compile (in the background) held until
// window.releaseCompile().
export function heldCompile() {
  const compile = WebAssembly.compile;
  WebAssembly.compile = (bytes) =>
    new Promise((resolve, reject) => {
      window.releaseCompile = () => compile(bytes).then(resolve, reject);
    });
}

// The terminal's options as the page set them (window.terminalOptions) and
// every write to it (window.written: its bytes, and whether the program had
// yet to come to its first wait), from when the page shows its probe, once
// the terminal is open.
export function recordedTerminal() {
  window.written = [];
  let probe;
  Object.defineProperty(window, 'mcevalProbe', {
    configurable: true,
    get: () => probe,
    set: (value) => {
      probe = value;
      const { terminal } = value;
      window.terminalOptions = { ...terminal.options };
      const write = terminal.write.bind(terminal);
      terminal.write = (bytes, callback) => {
        window.written.push({ bytes: [...bytes], beforeReady: value.readyAt === null });
        write(bytes, callback);
      };
    },
  });
}

// The program waits for a key and the terminal shows all it was given; or
// the run has ended.
export async function settled(page) {
  await drive(page).waitFor(() => {
    const m = window.mcevalProbe;
    return (
      m !== undefined &&
      m.pendingWrites === 0 &&
      (m.state === 'ended' || m.state === 'failed' || (m.waitingForKey && m.queuedKeys === 0))
    );
  });
}

// A page opened and come to its first wait (or its end), as most cases begin.
export async function openSettled(browser, file = fastPage, options = {}) {
  const opened = await openPage(browser, file, options);
  await settled(opened.page);
  return opened;
}

// A touch key by the name a screen reader gives it: what it sends.
export function keyButton(page, key) {
  const name = key === '\r' ? 'Enter キー（改行）を送る' : `「${key}」を送る`;
  return page.getByRole('button', { name, exact: true });
}

export async function waitFor(page, predicate, arg) {
  await drive(page).waitFor(predicate, arg);
}

// The same for a state that only an asynchronous call can read (the caches,
// a service worker's registration): asked again every frame.
export async function waitForAsync(page, predicate, arg) {
  const deadline = Date.now() + kDeadline;
  while (!(await page.evaluate(predicate, arg))) {
    if (Date.now() > deadline) throw new Error(`no state of ${predicate} within ${kDeadline} ms`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}

// Keys as typed. Text without a key of its own (full-width characters) is
// entered as a keyboard's input method enters it.
// Keys that send a sequence, by the bytes the terminal sends for them.
const kNamedKeys = new Map([
  ['\x1b[A', 'ArrowUp'],
  ['\x1bOP', 'F1'],
]);

export async function typeKeys(page, keys) {
  if (kNamedKeys.has(keys)) {
    await page.keyboard.press(kNamedKeys.get(keys));
    return;
  }
  const driven = drive(page);
  for (const key of keys) {
    if (key === '\r') await driven.press('Enter');
    else if (key === '\x03') await driven.press('Control+c');
    else if (key === '\x1b') await driven.press('Escape');
    else if (key.charCodeAt(0) < 0x80) await driven.press(key);
    else await page.keyboard.insertText(key);
  }
}

// Keys pressed one right after the other, as quick fingers press them
// (Escape and then Tab): handed to the browser all at once, so that the
// page meets each right after the one before, however long this process
// takes between two steps of its own. Each key by its name; Shift+Tab is
// Tab with Shift held.
const kKeyCodes = new Map([
  ['Escape', 27],
  ['Tab', 9],
]);
const kShift = { key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16, location: 1 };
const kShiftModifier = 8;

export async function pressTogether(page, keys) {
  const events = [];
  for (const name of keys) {
    const shifted = name.startsWith('Shift+');
    const key = shifted ? name.slice('Shift+'.length) : name;
    if (!kKeyCodes.has(key)) throw new Error(`no key code for ${key}`);
    const modifiers = shifted ? kShiftModifier : 0;
    const pressed = { key, code: key, windowsVirtualKeyCode: kKeyCodes.get(key), modifiers };
    if (shifted) events.push({ type: 'rawKeyDown', ...kShift, modifiers });
    events.push({ type: 'rawKeyDown', ...pressed }, { type: 'keyUp', ...pressed });
    if (shifted) events.push({ type: 'keyUp', ...kShift, modifiers: 0 });
  }
  const cdp = await page.context().newCDPSession(page);
  try {
    await Promise.all(events.map((event) => cdp.send('Input.dispatchKeyEvent', event)));
  } finally {
    await cdp.detach();
  }
}

// One step: the keys, then the state they lead to.
export async function step(page, keys) {
  await typeKeys(page, keys);
  await settled(page);
  return screen(page);
}

// The screen as the terminal version's screens give it: each cell as
// [text, width, foreground, background], the cursor, the bells of this run.
export async function screen(page) {
  return drive(page).evaluate(() => {
    const { terminal } = window.mcevalProbe;
    const buffer = terminal.buffer.active;
    const colour = (isDefault, isPalette, value) => (isDefault ? -1 : isPalette ? value : -2);
    const cells = [];
    let cell;
    for (let y = 0; y < terminal.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      const row = [];
      for (let x = 0; x < terminal.cols; ++x) {
        cell = line.getCell(x, cell);
        const width = cell.getWidth();
        const chars = cell.getChars();
        row.push([
          width === 0 ? '' : chars === '' ? ' ' : chars,
          width,
          colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()),
          colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()),
        ]);
      }
      cells.push(row);
    }
    return { cells, cursor: [buffer.cursorY + 1, buffer.cursorX + 1], bells: window.mcevalProbe.bells };
  });
}

// The terminal's rows as drawn on the page show what it holds: the screen
// the last step led to is on the page, not only in the terminal's buffer.
export async function drawn(page) {
  await waitFor(page, () => {
    const buffer = window.mcevalProbe.terminal.buffer.active;
    return [...document.querySelectorAll('.xterm-rows > div')].every(
      (row, y) =>
        row.textContent.replace(/\u00a0/g, ' ').trimEnd() ===
        buffer
          .getLine(buffer.viewportY + y)
          .translateToString(true)
          .trimEnd(),
    );
  });
}

// The terminal version's screens: one before any key, one after each step.
export function terminalScreens(steps) {
  const result = spawnSync(terminalScreensTool, steps, { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (result.status !== 0) throw new Error(`${terminalScreensTool}: ${result.stderr || result.error}`);
  return JSON.parse(result.stdout);
}

export function rowText(shown, row) {
  return shown.cells[row - 1]
    .map(([text]) => text)
    .join('')
    .trimEnd();
}

// The keys of a whole evaluation, up to the return prompt and back at the menu.
export const kEvaluation = ['2', '1', '\r', '0', '\r', '1', '\r', '0', '\r', '1', 'm'];

// The page's screens through a whole evaluation, each cell for cell as the
// terminal version shows it.
export async function assertEvaluation(page, what) {
  const expected = terminalScreens(kEvaluation);
  assert.deepEqual(differences(await screen(page), expected[0]), [], `${what}: the menu`);
  for (let i = 0; i < kEvaluation.length; ++i) {
    const shown = await step(page, kEvaluation[i]);
    assert.deepEqual(
      differences(shown, expected[i + 1]),
      [],
      `${what}: after ${JSON.stringify(kEvaluation.slice(0, i + 1))}`,
    );
  }
}

// Differences a person could see, cell by cell: the character and its width
// everywhere, the foreground where something stands, the background always.
export function differences(shown, expected) {
  const found = [];
  for (let r = 0; r < expected.cells.length; ++r) {
    for (let c = 0; c < expected.cells[r].length; ++c) {
      const [text, width, fg, bg] = shown.cells[r][c];
      const [eText, eWidth, eFg, eBg] = expected.cells[r][c];
      const blank = eText === ' ' || eText === '';
      if (text !== eText || width !== eWidth || (!blank && fg !== eFg) || bg !== eBg) {
        found.push(
          `row ${r + 1} column ${c + 1}: shown ${JSON.stringify(shown.cells[r][c])}, ` +
            `terminal ${JSON.stringify(expected.cells[r][c])}`,
        );
      }
    }
  }
  if (shown.cursor.join() !== expected.cursor.join()) {
    found.push(`cursor: shown ${shown.cursor}, terminal ${expected.cursor}`);
  }
  return found;
}

export function describe(shown) {
  return shown.cells.map((_, r) => `${String(r + 1).padStart(2)}|${rowText(shown, r + 1)}`).join('\n');
}

// What a person would find wrong with the fit, read from the page's layout:
// cells, keys or controls outside the screen or under a finger's size (touch,
// in CSS pixels: less on a page zoomed in), a page that scrolls or that the
// browser zoomed out to show it. A control in a part of the page that scrolls
// on its own is within reach where it is within what that part scrolls
// through, and the part on the screen.
export function fitProblems(touch = 44) {
  const problems = [];
  const root = document.documentElement;
  const width = root.clientWidth;
  const height = root.clientHeight;
  const show = (box) => [box.left, box.top, box.right, box.bottom].map(Math.round).join(',');
  const within = (name, box, frame) => {
    if (
      box.left < frame.left - 0.5 ||
      box.top < frame.top - 0.5 ||
      box.right > frame.right + 0.5 ||
      box.bottom > frame.bottom + 0.5
    ) {
      problems.push(`${name} at ${show(box)} outside ${show(frame)}`);
    }
  };
  const screenBox = { left: 0, top: 0, right: width, bottom: height };
  // Inside the page's padding, which keeps them off a notch or a rounded
  // corner: a terminal that has eaten into it is one font step too large.
  const main = document.querySelector('main');
  const style = getComputedStyle(main);
  const px = (value) => parseFloat(value) || 0;
  const padded = {
    left: px(style.paddingLeft),
    top: px(style.paddingTop),
    right: width - px(style.paddingRight),
    bottom: height - px(style.paddingBottom),
  };
  const { terminal } = window.mcevalProbe;
  if (terminal.cols !== 80 || terminal.rows !== 25) problems.push(`terminal ${terminal.cols} x ${terminal.rows}`);
  const cells = document.querySelector('.xterm-screen').getBoundingClientRect();
  within('the cells', cells, screenBox);
  within('the terminal', document.getElementById('terminal').getBoundingClientRect(), padded);
  within('the cells', cells, document.getElementById('terminal').getBoundingClientRect());
  const rows = [...document.querySelectorAll('.xterm-rows > div')];
  if (rows.length !== 25) problems.push(`${rows.length} rows`);
  rows.forEach((row, i) => within(`row ${i + 1}`, row.getBoundingClientRect(), cells));
  const cellWidth = terminal._core._renderService.dimensions.css.cell.width;
  if (cellWidth * 80 > cells.width + 0.5) problems.push(`80 cells of ${cellWidth} px in ${cells.width} px`);
  const scrolling = (element) => {
    for (let part = element.parentElement; part !== null; part = part.parentElement) {
      if (/auto|scroll/.test(getComputedStyle(part).overflowY) && part !== root && part !== document.body) return part;
    }
    return null;
  };
  const reach = (part) => {
    const box = part.getBoundingClientRect();
    within(`${part.id || part.nodeName}, which scrolls`, box, screenBox);
    const top = box.top - part.scrollTop;
    const left = box.left - part.scrollLeft;
    return { left, top, right: left + part.scrollWidth, bottom: top + part.scrollHeight };
  };
  for (const button of document.querySelectorAll('button')) {
    if (button.getClientRects().length === 0) continue;
    const box = button.getBoundingClientRect();
    const name = button.getAttribute('aria-label') ?? button.textContent.trim();
    const part = scrolling(button);
    within(`button ${name}`, box, part === null ? screenBox : reach(part));
    if (part === null) within(`button ${name}`, box, padded);
    if (box.width < touch || box.height < touch) problems.push(`button ${name} is ${box.width} x ${box.height}`);
  }
  if (root.scrollWidth > width || root.scrollHeight > height) {
    problems.push(`the page scrolls: ${root.scrollWidth} x ${root.scrollHeight} in ${width} x ${height}`);
  }
  if (window.innerWidth !== width || (window.visualViewport && window.visualViewport.scale !== 1)) {
    problems.push(`zoomed: innerWidth ${window.innerWidth}, scale ${window.visualViewport?.scale}`);
  }
  return problems;
}

// The page's records: counted from their store (or the store known to be
// refused), and none on its way to it.
export async function recordsSettled(page) {
  await waitFor(page, () => window.mcevalProbe?.records.ready === true && window.mcevalProbe.records.pending === 0);
}

// The records the page's store holds, in the order added; null where the
// page has no store (asked first, so that asking never makes one).
export function storedRecords(page) {
  return page.evaluate(async () =>
    !(await indexedDB.databases()).some(({ name }) => name === 'mceval')
      ? null
      : new Promise((resolve) => {
          const opened = indexedDB.open('mceval');
          opened.onerror = () => resolve(null);
          opened.onsuccess = () => {
            const db = opened.result;
            if (!db.objectStoreNames.contains('records')) {
              db.close();
              resolve(null);
              return;
            }
            const all = db.transaction('records').objectStore('records').getAll();
            all.onsuccess = () => {
              db.close();
              resolve(all.result);
            };
            all.onerror = () => resolve(null);
          };
        }),
  );
}

// The largest font size at which the page fits (fitProblems) with the
// controls below the terminal, and beside it: each arrangement put in place
// and font sizes tried from the smallest up, within one task, so that the
// page's own fit never runs in between; then the page is put back as it was.
export function largestFontSizes() {
  const main = document.querySelector('main');
  const { terminal } = window.mcevalProbe;
  const chosen = { beside: main.classList.contains('beside'), fontSize: terminal.options.fontSize };
  const largest = (beside) => {
    main.classList.toggle('beside', beside);
    let fitting = 0;
    for (let fontSize = 6; fontSize <= 64; fontSize += 0.5) {
      terminal.options.fontSize = fontSize;
      if (window.fitProblems().length === 0) fitting = fontSize;
      else if (fitting > 0) break;
    }
    return fitting;
  };
  const sizes = { below: largest(false), beside: largest(true) };
  main.classList.toggle('beside', chosen.beside);
  terminal.options.fontSize = chosen.fontSize;
  return { chosen, ...sizes };
}
