// The page around the program, run after the page's first frame, which
// shows the program's first screen as text (first_paint.js): arranged
// (what was kept, then the layout), then the terminal opened with the same
// screen on it, taking over from the text once it has drawn it, with the
// keys typed on it, and the program started once that is drawn (run.js).
// The modules run in the order they are imported: the embedded font is
// found first.
import './font.js';
import { attachBell } from './bell.js';
import { bytesOfElement } from './bytes.js';
import { dataOf, elementById } from './elements.js';
import { handOverKeys, handOverScreen, sizeFirstScreen } from './first_screen.js';
import { focusKeeper } from './focus.js';
import { arrangeFirst, attachLayout, fittingFontSize } from './layout.js';
import { publishProbe } from './probe.js';
import { afterNextFrame } from './schedule.js';
import { attachRecords, showKept } from './records.js';
import { attachRecordsView } from './records_view.js';
import { createRunner } from './run.js';
import { listenForUnlock, showSoundSetting, toggleSound } from './sound.js';
import { attachKeyboard, attachPaste, openTerminal } from './terminal.js';

// Each touch key says what it sends.
/** @type {(key: string) => string} */
const sends = (key) => (key === '\r' ? 'Enter キー（改行）を送る' : `「${key}」を送る`);

// The controls, once the terminal has shown its first frame, and before
// the program starts. The touch keys stand disabled until then.
/**
 * @param {import('@xterm/xterm').Terminal} terminal
 * @param {import('./run.js').Runner} runner
 * @param {(data: string) => void} type
 * @param {import('./focus.js').KeepFocus} keepFocus
 */
function attachControls(terminal, runner, type, keepFocus) {
  listenForUnlock();
  for (const button of /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('#keys button'))) {
    const key = dataOf(button, 'key');
    button.setAttribute('aria-label', sends(key));
    keepFocus(button, () => type(key));
    if (runner.running()) button.disabled = false;
  }
  keepFocus(elementById('restart', HTMLButtonElement), runner.start);
  keepFocus(elementById('sound', HTMLButtonElement), toggleSound);
  keepFocus(elementById('stop', HTMLButtonElement), runner.pressStop);
  attachRecordsView(() => terminal.focus());
}

// The terminal and what reaches it from the first frame on: the keyboard,
// a paste, the bell, the fit, the records' storage and the note.
function begin() {
  const terminal = openTerminal(elementById('terminal', HTMLElement));
  const runner = createRunner(terminal);
  publishProbe(terminal, runner);
  const type = attachKeyboard(terminal, runner.type, runner.running, runner.current);
  attachPaste(terminal, runner.room);
  attachBell(terminal, runner.runOfBell, runner.live);
  const keepFocus = focusKeeper(terminal);
  attachRecords(() => terminal.focus(), keepFocus);
  attachLayout(terminal, keepFocus);
  terminal.focus();
  afterNextFrame(() => attachControls(terminal, runner, type, keepFocus));
  runner.start(bytesOfElement('mceval-first-screen'));
  terminal.write('', handOverScreen(terminal));
  handOverKeys(type);
}

showKept();
showSoundSetting();
// What was kept may have changed the controls' size: the first screen is
// sized again, before the terminal takes it over.
arrangeFirst();
sizeFirstScreen(fittingFontSize());
begin();
