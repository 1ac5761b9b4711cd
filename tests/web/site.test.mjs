// The site folder (build-web/site/) served over http from this machine:
// installable, kept by its service worker for offline use, replaced by the
// next build without breaking into a run, and asking for nothing but its own
// files.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

const root = resolve(import.meta.dirname, '../..');
const siteDirectory = process.env.MCEVAL_SITE ?? resolve(root, 'build-web/site');
const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// A static server for one folder at /site/, and a page outside it from which
// the caches can be read without being a page of the site.
function serve() {
  let directory = siteDirectory;
  const asked = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    asked.push(path);
    if (path === '/outside.html') {
      response.writeHead(200, { 'content-type': kTypes['.html'] });
      response.end('<!DOCTYPE html><title>outside</title>');
      return;
    }
    // The site in a sandboxed frame of another page, as a page that shows
    // it may put it: no origin of its own, so no storage, no service worker.
    if (path === '/framed.html') {
      response.writeHead(200, { 'content-type': kTypes['.html'] });
      response.end(
        '<!DOCTYPE html><title>framed</title>' +
          '<iframe sandbox="allow-scripts" src="/site/" style="width:1000px;height:700px"></iframe>',
      );
      return;
    }
    const name = path === '/site/' ? 'index.html' : path.replace(/^\/site\//, '');
    const file = join(directory, name);
    if (!path.startsWith('/site/') || name.includes('/') || !existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    // As a server that lets browsers keep its files for an hour: a new
    // build must not be put together from the browser's copies of the old.
    response.writeHead(200, {
      'content-type': kTypes[extname(name)] ?? 'application/octet-stream',
      'cache-control': 'max-age=3600',
    });
    response.end(readFileSync(file));
  });
  return {
    asked,
    serveFrom(other) {
      directory = other;
    },
    listen: () => new Promise((done) => server.listen(0, '127.0.0.1', done)),
    origin: () => `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

const buildOf = (directory) =>
  readFileSync(join(directory, 'sw.js'), 'utf8').match(/\$\{kCachePrefix\}([0-9a-f]+)`/)[1];

let browser;
let server;
before(async () => {
  if (!existsSync(join(siteDirectory, 'sw.js'))) throw new Error(`${siteDirectory} is missing: make web builds it`);
  browser = await web.launchBrowser();
  server = serve();
  await server.listen();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// A fresh browser profile (a context) on the site, every request it makes
// recorded.
async function visit(context, path = '/site/') {
  const page = await context.newPage();
  await page.goto(server.origin() + path);
  return page;
}

async function newContext() {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  return { context, requests };
}

const controlled = (page) => web.waitFor(page, () => navigator.serviceWorker.controller !== null);
const cacheNames = (page) => page.evaluate(() => caches.keys());

describe('site', () => {
  test('the service worker controls the page from the first visit; offline, a reload runs a whole evaluation', async () => {
    const { context, requests } = await newContext();
    const askedBefore = server.asked.length;
    const page = await visit(context);
    await controlled(page);
    await web.settled(page);
    const build = buildOf(siteDirectory);
    assert.deepEqual(await cacheNames(page), [`mceval ${server.origin()}/site/ ${build}`]);
    await context.setOffline(true);
    await page.reload();
    await web.settled(page);
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'running');
    await web.assertEvaluation(page, 'offline');
    // The view of the records reads in its worker, offline too.
    const drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
    await page.click('#view-records');
    await web.waitFor(page, (before) => window.mcevalProbe.recordsViewDrawn > before, drawn);
    assert.equal(await page.evaluate(() => window.mcevalProbe.recordsViewInWorker), true, 'read in its worker');
    await page.click('#close-records-view');
    // A shared link, with a query string of its own, opens the page too.
    await page.goto(`${server.origin()}/site/?from=a-shared-link`);
    await web.settled(page);
    assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'running', 'a link with a query string');
    // Nothing but the site's own files, from this server, and the view's
    // worker's script, which the page makes itself (blob:).
    const own = new Set(['/site/', ...readdirSync(siteDirectory).map((name) => `/site/${name}`)]);
    const made = (url) => url.startsWith(`blob:${server.origin()}/`);
    const foreign = requests.filter(
      (url) => !made(url) && (!url.startsWith(`${server.origin()}/`) || !own.has(new URL(url).pathname)),
    );
    assert.deepEqual(foreign, []);
    assert.deepEqual(
      server.asked.slice(askedBefore).filter((path) => !own.has(path)),
      [],
      'the server was asked',
    );
    await context.close();
  });

  test('Chromium finds the site installable', async () => {
    const { context } = await newContext();
    const page = await visit(context);
    await controlled(page);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await (await page.request.get(`${server.origin()}/site/manifest.webmanifest`)).json();
    assert.equal(manifest.lang, 'ja');
    assert.equal(manifest.display, 'standalone');
    const icons = manifest.icons.map((icon) => `${icon.sizes} ${icon.purpose}`);
    assert.deepEqual(icons, ['192x192 any', '512x512 any', '512x512 maskable']);
    // Each icon a PNG of the size it claims (its header's width and height),
    // Apple's too.
    const appleIcon = await page.evaluate(() => document.querySelector('link[rel=apple-touch-icon]').href);
    for (const [src, sizes] of [...manifest.icons.map((icon) => [icon.src, icon.sizes]), [appleIcon, '180x180']]) {
      const png = await (await page.request.get(new URL(src, `${server.origin()}/site/`).href)).body();
      assert.equal(png.subarray(1, 4).toString(), 'PNG', src);
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, sizes, src);
    }
    await context.close();
  });

  test('the page for disk registers no service worker and names no manifest', async () => {
    const { page, context, requests } = await web.openPage(browser, web.shippedPage);
    await web.settled(page);
    assert.equal(await page.evaluate(() => document.querySelector('link[rel=manifest]')), null);
    assert.equal(
      await page.evaluate(() => document.documentElement.outerHTML.includes('serviceWorker.register')),
      false,
    );
    assert.deepEqual(requests, []);
    await context.close();
  });

  // The second build: the same site with another page, made by the same
  // tool as the first, in a scratch folder; the folder of the test under way.
  let second;
  function makeSecondBuild(scratch) {
    const page2 = join(scratch, 'page.html');
    writeFileSync(
      page2,
      readFileSync(join(siteDirectory, 'index.html'), 'utf8').replace(
        '<title>',
        '<meta name="mceval-build" content="second"><title>',
      ),
    );
    const second = join(scratch, 'site');
    const others = readdirSync(siteDirectory).filter(
      (name) => !['index.html', 'sw.js', 'manifest.webmanifest'].includes(name),
    );
    execFileSync(process.execPath, [
      join(root, 'web/site.mjs'),
      second,
      page2,
      ...others.map((name) => join(siteDirectory, name)),
    ]);
    return second;
  }

  const buildShown = (page) =>
    page.evaluate(() => document.querySelector('meta[name=mceval-build]')?.content ?? 'first');
  const updateNotice = (page) => page.locator('#update');

  // The new build's worker active, nothing installing or waiting beside
  // it, and the old build's cache gone.
  const replaced = (outside) =>
    web.waitForAsync(
      outside,
      async ([older, newer]) => {
        const registration = await navigator.serviceWorker.getRegistration('/site/');
        const names = await caches.keys();
        return (
          registration.waiting === null &&
          registration.installing === null &&
          registration.active?.state === 'activated' &&
          names.some((name) => name.endsWith(newer)) &&
          !names.some((name) => name.endsWith(older))
        );
      },
      [buildOf(siteDirectory), buildOf(second)],
    );

  // How the update meets the page: a page at the menu, only reloaded, is
  // taken over at once and its next load is the new build; a page with an
  // evaluation under way says so, runs on to its end, and reloads into the
  // new build once the run is over, as its button asked.
  const kUpdates = [
    [
      'with no run open, a reload finds it and the next load is the new build',
      async ({ context, outside }) => {
        const page = await visit(context);
        await controlled(page);
        await web.settled(page);
        server.serveFrom(second);
        await page.reload();
        await web.settled(page);
        await replaced(outside);
        assert.equal(await buildShown(page), 'first', 'the page it was taken over under stays as it is');
        assert.equal(await updateNotice(page).isVisible(), false, 'nothing to say: nothing was under way');
        await page.reload();
        await controlled(page);
        await web.settled(page);
        assert.equal(await buildShown(page), 'second');
      },
    ],
    [
      'with a run open, said, never breaking into the run, taken once it is over',
      async ({ context, outside }) => {
        const running = await visit(context);
        await controlled(running);
        await web.settled(running);
        await web.step(running, '2');
        server.serveFrom(second);
        await running.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
        await web.waitFor(running, () => !document.getElementById('update').hidden);
        assert.equal(await running.locator('#update-message').textContent(), '新しい版があります');
        const reload = running.getByRole('button', { name: '読み込み直す' });
        await reload.click();
        assert.equal(await running.locator('#update-reload').textContent(), '終了後に読み込み直します');
        const expected = web.terminalScreens([web.kEvaluation.join('')])[1];
        for (const key of web.kEvaluation.slice(1)) await web.step(running, key);
        assert.deepEqual(web.differences(await web.screen(running), expected), [], 'the run went on to its end');
        assert.equal(await running.evaluate(() => window.mcevalProbe.runs), 1);
        assert.equal(
          await running.evaluate(async () => (await navigator.serviceWorker.getRegistration()).waiting !== null),
          true,
          'the new build waits while the run is open',
        );
        // The run ended: the new build takes over, and the page reloads into it.
        await Promise.all([running.waitForEvent('load'), web.typeKeys(running, '\x03')]);
        await controlled(running);
        await web.settled(running);
        assert.equal(await buildShown(running), 'second');
        await replaced(outside);
      },
    ],
  ];
  for (const [what, update] of kUpdates) {
    test(`a second build served with a cache lifetime replaces the first: ${what}; its older cache goes`, async () => {
      const scratch = mkdtempSync(join(tmpdir(), 'mceval-site-'));
      try {
        second = makeSecondBuild(scratch);
        const next = buildOf(second);
        assert.notEqual(buildOf(siteDirectory), next);
        server.serveFrom(siteDirectory);
        const { context } = await newContext();
        // Other applications on the same origin, and another copy of this
        // one in another folder, keep caches of their own.
        const origin = server.origin();
        const othersCaches = ['another application', `mceval ${origin}/elsewhere/ 0123456789abcdef`];
        const outside = await visit(context, '/outside.html');
        await outside.evaluate(async (names) => {
          for (const name of names) await caches.open(name);
        }, othersCaches);
        await update({ context, outside });
        assert.deepEqual(
          (await cacheNames(outside)).sort(),
          [...othersCaches, `mceval ${origin}/site/ ${next}`].sort(),
        );
        await context.close();
      } finally {
        server.serveFrom(siteDirectory);
        rmSync(scratch, { recursive: true, force: true });
      }
    });
  }

  // Pages and frames where the browser refuses what the page would use:
  // each opens, runs an evaluation to its record, and leaves no error
  // uncaught.
  const denied = [
    ['in a sandboxed frame', '/framed.html', null],
    [
      'with storage denied and service workers refused',
      '/site/',
      () => {
        const refuse = () => {
          throw new DOMException('denied', 'SecurityError');
        };
        Object.defineProperty(window, 'localStorage', { get: refuse });
        Object.defineProperty(Navigator.prototype, 'serviceWorker', { get: refuse });
      },
    ],
    [
      'without service workers',
      '/site/',
      () => {
        delete Navigator.prototype.serviceWorker;
      },
    ],
  ];
  for (const [what, path, initScript] of denied) {
    test(`${what}: the page runs, and no error is left uncaught`, async () => {
      const { context } = await newContext();
      if (initScript) await context.addInitScript(initScript);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.goto(server.origin() + path);
      const frame = page.frames().find((f) => f.url().endsWith('/site/'));
      await frame.waitForFunction(() => window.mcevalProbe?.waitingForKey === true, null, { timeout: web.kDeadline });
      // The load event, after which the page would register its worker.
      await frame.waitForFunction(() => document.readyState === 'complete', null, { timeout: web.kDeadline });
      await frame.locator('#terminal').click();
      for (const key of ['2', '1', '\r', '0', '\r', '1', '\r', '1', '\r', '0']) {
        await page.keyboard.press(key === '\r' ? 'Enter' : key);
      }
      // The record: kept, or held by the page with a word that it is.
      await frame.waitForFunction(
        () =>
          document.getElementById('record-count').textContent === '記録 1 件' ||
          document.getElementById('records-message').textContent.startsWith('記録 1 件を保存できませんでした'),
        null,
        { timeout: web.kDeadline },
      );
      assert.equal(await frame.evaluate(() => window.mcevalProbe.state), 'running');
      // The load event's listeners, the registration among them, have run.
      await frame.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0, null, {
        timeout: web.kDeadline,
      });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
