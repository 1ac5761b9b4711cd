// What runs before the page is first drawn, as little as it can be and
// with no layout of its own: the embedded font, what was kept (the
// records' count, the note, the sound setting), and the keys typed on the
// first screen kept; and in the first frame, before the browser lays it
// out and paints it, the page arranged for the screen from the layout it
// made of the page as parsed, and the first screen sized to it
// (layout.js). The page's own script
// (main.js, with the terminal and the program) is held compressed in the
// page (held_page.js) and run after the first frame, once the document is
// all there.
import './font.js';
import { arrangeInFirstFrame, fittingFontSize } from './layout.js';
import { keepEarlyKeys, sizeFirstScreen } from './first_screen.js';
import { showKeptFirst } from './kept.js';
import { inflateAndRunPage } from './held_page.js';
import { afterNextFrame } from './schedule.js';
import { showSoundSetting } from './sound.js';

showKeptFirst();
showSoundSetting();
arrangeInFirstFrame(() => sizeFirstScreen(fittingFontSize()));
keepEarlyKeys();

// After the first frame, and once the page's script and the program's
// WebAssembly after it are parsed, whichever comes last.
afterNextFrame(() => {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', inflateAndRunPage, { once: true });
  } else {
    inflateAndRunPage();
  }
});
