// Pictures of the page for the README: the opening menu, the table screen,
// a question and an advice screen, and a question on a phone held sideways,
// each taken once its screen is complete and drawn in the page's own font.
//
//   node tests/web/screenshots.mjs DIRECTORY
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import * as web from './page.mjs';

const directory = process.argv[2] ?? 'doc';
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

const browser = await web.launchBrowser();
try {
  for (const [name, keys, options = kDesktop] of pictures) {
    const { page, context } = await web.openPage(browser, web.fastPage, options);
    await web.settled(page);
    await web.waitFor(page, () => window.mcevalProbe.font !== 'loading');
    for (const key of keys) await web.step(page, key);
    // The font has changed with the window: wait until the terminal has been
    // drawn at its final size.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: join(directory, name) });
    console.log(join(directory, name));
    await context.close();
  }
} finally {
  await browser.close();
}
