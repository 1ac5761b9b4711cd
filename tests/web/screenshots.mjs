// Pictures of the page for the README: the opening menu, the table screen,
// a question and an advice screen, and a question on a phone held sideways,
// each taken once its screen is complete and drawn in the page's own font.
// Then, into a second directory, the page where it is most crowded: small
// phones zoomed in, in the states that add to the controls, to look at
// rather than to show.
//
//   node tests/web/screenshots.mjs DIRECTORY [CROWDED-DIRECTORY]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './page.mjs';

const directory = process.argv[2] ?? 'doc';
const crowdedDirectory = process.argv[3] ?? null;
mkdirSync(directory, { recursive: true });

const pictures = [
  ['web-menu.png', []],
  ['web-table.png', ['1']],
  ['web-question.png', ['2']],
  ['web-advice.png', ['2', '1', '\r', '0', '\r', '0', '\r', '0', '\r', '0']],
  // A phone held sideways, in its browser's tab.
  [
    'web-phone-sideways.png',
    ['2'],
    { viewport: { width: 750, height: 340 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  ],
];
const kDesktop = { viewport: { width: 1100, height: 760 } };

// A phone's size at a zoom, as the browser lays the page out: a viewport
// the zoom's times smaller, its pixels the zoom's times more.
const phone = (width, height, zoom, share = false) => ({
  viewport: { width: Math.round(width / zoom), height: Math.round(height / zoom) },
  isMobile: true,
  hasTouch: true,
  deviceScaleFactor: 3 * zoom,
  initScript: (shares) => {
    if (shares) {
      navigator.canShare = () => true;
      navigator.share = async () => {};
    }
    // Every record's transaction aborted as it commits, as a full disk does.
    const add = IDBObjectStore.prototype.add;
    IDBObjectStore.prototype.add = function refuse(value, key) {
      const request = add.call(this, value, key);
      this.transaction.abort();
      return request;
    };
  },
  initArg: share,
});
const kAdvice = ['2', '1', '\r', '0', '\r', '0', '\r', '0', '\r', '0'];
// Name, keys, the page's options, and what is pressed on the page after
// the keys (the fold).
const crowded = [
  ['zoomed-568x250-200-menu.png', [], phone(568, 250, 2)],
  ['zoomed-320x568-200-question.png', ['2'], phone(320, 568, 2)],
  ['zoomed-640x300-200-share-records-open.png', [], phone(640, 300, 2, true), '#records-fold'],
  // A record that cannot be kept: its message, the records opened for it.
  ['zoomed-844x340-150-not-kept.png', kAdvice, phone(844, 340, 1.5, true)],
  ['zoomed-390x664-150-hint.png', [], phone(390, 664, 1.5)],
];

async function take(browser, into, [name, keys, options = kDesktop, press = null]) {
  const { page, context } = await web.openPage(browser, web.fastPage, options);
  await web.settled(page);
  await web.waitFor(page, () => window.mcevalProbe.font !== 'loading');
  for (const key of keys) await web.step(page, key);
  if (press !== null) await page.locator(press).click();
  // A bell's flash over, so that the picture shows the screen's own colours.
  await web.waitFor(page, () => !document.getElementById('terminal').classList.contains('flash'));
  // The font has changed with the window: wait until the terminal has been
  // drawn at its final size.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: join(into, name) });
  console.log(join(into, name));
  await context.close();
}

const browser = await web.launchBrowser();
try {
  for (const picture of pictures) await take(browser, directory, picture);
  if (crowdedDirectory !== null) {
    mkdirSync(crowdedDirectory, { recursive: true });
    for (const picture of crowded) await take(browser, crowdedDirectory, picture);
  }
} finally {
  await browser.close();
}
