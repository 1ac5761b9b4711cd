// What runs before the page is first drawn, as little as it can be: the
// embedded font, what was kept (the records' count, the note, the sound
// setting), the page arranged for the screen, the first screen sized to it,
// and the keys typed on it kept. The page's own script (main.js,
// with the terminal and the program) is held as text in the page and run
// after the first frame, once the document is all there.
import './font.js';
import { arrangeFirst, fittingFontSize } from './layout.js';
import { keepEarlyKeys, sizeFirstScreen } from './first_screen.js';
import { showKept } from './records.js';
import { afterNextFrame } from './schedule.js';
import { showSoundSetting } from './sound.js';

showKept();
showSoundSetting();
arrangeFirst();
sizeFirstScreen(fittingFontSize());
keepEarlyKeys();

function runPage() {
  const held = document.getElementById('mceval-page');
  const page = document.createElement('script');
  page.textContent = held.textContent;
  held.after(page);
}

// After the first frame, and once the page's script and the program's
// WebAssembly after it are parsed, whichever comes last.
afterNextFrame(() => {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', runPage, { once: true });
  else runPage();
});
