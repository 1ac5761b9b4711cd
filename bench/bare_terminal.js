// The benchmark's floor: the least a page can do to show the menu. In the
// page's own document, instead of the page's script: the same terminal
// (xterm.js, as the page bundles it) with the options the page gave its
// own and the page's embedded font, written the bytes the program writes
// up to its menu prompt in one go (both from data elements the benchmark
// puts in).
import { Terminal } from '@xterm/xterm';
import { bytesOfElement } from '../web/page/bytes.js';

const data = (id) => JSON.parse(document.getElementById(id).textContent);

const font = bytesOfElement('mceval-font');
if (font !== null) document.fonts.add(new FontFace('BIZ UDGothic', font, { display: 'block' }));
const terminal = new Terminal(data('floor-options'));
terminal.open(document.getElementById('terminal'));
terminal.focus();
const probe = { terminal, readyAt: null };
window.mcevalProbe = probe;
terminal.write(new Uint8Array(data('floor-bytes')), () => {
  probe.readyAt = performance.now();
});
