// The page's layout: the 80 x 25 terminal scaled into the screen with the
// controls below it or, where that leaves the terminal larger (a phone or a
// small window held sideways), beside it; the hint to turn a phone held
// upright; and the touch stop, which a stray tap cannot set off. The page
// is arranged as this script runs, before it is first drawn; page.js hands
// its terminal and its break function over (window.mcevalLayout).
'use strict';

window.mcevalLayout = (() => {
  // The embedded font first, so that every device draws the same cells; the
  // monospace Japanese fonts of Windows, macOS and iOS, Android and Linux
  // after it, for a character the embedded subset lacks.
  const kEmbeddedFont = 'BIZ UDGothic';
  const fontFamily = [
    `"${kEmbeddedFont}"`, '"MS Gothic"', '"ＭＳ ゴシック"', 'Osaka-Mono', '"Hiragino Kaku Gothic ProN"',
    '"Hiragino Sans"', '"Noto Sans Mono CJK JP"', '"Noto Sans CJK JP"', '"Source Han Code JP"',
    '"Droid Sans Mono"', '"Droid Sans Fallback"', '"IPAGothic"', '"VL Gothic"', '"TakaoGothic"',
    'monospace',
  ].join(', ');
  const kColumns = 80;
  const kRows = 25;
  const kFrame = 2;  // the terminal's border, 1 px on either side
  const kBaseFontSize = 20;
  const kSmallestFontSize = 6;
  // Font sizes step by half a pixel: finer steps change nothing a person sees.
  const kFontStep = 0.5;
  const kMostSteps = 4;
  // Below this width a screen held upright shows 80 columns too small to read
  // comfortably: the hint suggests turning it.
  const kHintBelowWidth = 600;
  // The touch stop: the second press must come within this time, and not so
  // soon after the first that one bouncing tap or a double tap counts twice.
  const kConfirmWithinMs = 4000;
  const kConfirmNotBeforeMs = 350;

  // The embedded font, made from its bytes as this script loads, before the
  // terminal opens: a face made from bytes is ready at once where the browser
  // can (Chromium), and a little later elsewhere.
  function addEmbeddedFont() {
    if (typeof mcevalFontBase64 !== 'string') return null;
    const face = new FontFace(kEmbeddedFont, mcevalBytes(mcevalFontBase64), { display: 'block' });
    document.fonts.add(face);
    return face;
  }
  const embeddedFont = addEmbeddedFont();

  const root = document.documentElement;
  const main = document.querySelector('main');
  const terminalElement = document.getElementById('terminal');
  const controls = document.getElementById('controls');
  const hint = document.getElementById('turn-hint');

  // The size of the screen as laid out, whatever the page's content would
  // like: the layout viewport, or less where the visible part is smaller (an
  // on-screen keyboard, a browser's bar). Never innerWidth, which a mobile
  // browser widens to content that is too wide.
  function viewportSize() {
    let width = root.clientWidth;
    let height = root.clientHeight;
    const visual = window.visualViewport;
    if (visual) {
      width = Math.min(width, visual.width * visual.scale);
      height = Math.min(height, visual.height * visual.scale);
    }
    return { width, height };
  }

  function isTouchScreen() {
    return navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  }

  let hintDismissed = false;
  function updateHint({ width, height }) {
    const upright = height > width && width < kHintBelowWidth && isTouchScreen();
    hint.hidden = hintDismissed || !upright;
  }

  // The room left for the terminal in one arrangement, frame included.
  function roomFor(beside, { width, height }) {
    main.classList.toggle('beside', beside);
    const style = getComputedStyle(main);
    const px = (value) => parseFloat(value) || 0;
    const box = controls.getBoundingClientRect();
    const innerWidth = width - px(style.paddingLeft) - px(style.paddingRight);
    const innerHeight = height - px(style.paddingTop) - px(style.paddingBottom);
    const gap = beside ? px(style.columnGap) : px(style.rowGap);
    return beside
      ? { width: innerWidth - gap - box.width, height: innerHeight, fits: box.height <= innerHeight, box }
      : { width: innerWidth, height: innerHeight - gap - box.height, fits: box.width <= innerWidth, box };
  }

  // The terminal's size at a font size, worked out as xterm.js lays it out
  // (80 widths of "W" across, 25 font heights in whole device pixels down,
  // and its frame), so that the font size that fits is found without
  // changing the terminal's: each change costs xterm.js a measuring and a
  // redrawing of its own. The sizes measured are kept for one arrangement of
  // the page (sizes), since both arrangements try the same font sizes.
  const measuring = (typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1)
      : document.createElement('canvas')).getContext('2d');
  function measureTerminal(fontSize) {
    measuring.font = `${fontSize}px ${fontFamily}`;
    const w = measuring.measureText('W');
    const pixel = window.devicePixelRatio || 1;
    const rowHeight = Math.ceil((w.fontBoundingBoxAscent + w.fontBoundingBoxDescent) * pixel) / pixel;
    return { width: kColumns * w.width + kFrame, height: kRows * rowHeight + kFrame };
  }
  function terminalSizes() {
    const known = new Map();
    return (fontSize) => {
      if (!known.has(fontSize)) known.set(fontSize, measureTerminal(fontSize));
      return known.get(fontSize);
    };
  }
  const fitsRoom = (size, room) => size.width <= room.width && size.height <= room.height;

  // The largest font size at which the terminal fits the room: in proportion
  // to its size at the base font size, then a step or two either way, since
  // rounding to whole pixels makes sizes not quite proportional.
  function fontSizeFor(room, sizes) {
    const natural = sizes(kBaseFontSize);
    const scale = Math.min(room.width / natural.width, room.height / natural.height);
    let fontSize = Math.max(kSmallestFontSize, Math.floor((kBaseFontSize * scale) / kFontStep) * kFontStep);
    while (fontSize > kSmallestFontSize && !fitsRoom(sizes(fontSize), room)) fontSize -= kFontStep;
    for (let tries = 0; tries < kMostSteps && fitsRoom(sizes(fontSize + kFontStep), room); ++tries) {
      fontSize += kFontStep;
    }
    return fontSize;
  }

  // Chooses the arrangement (controls below or beside) that leaves the
  // terminal larger, and gives the font size for it. What it was worked out
  // from and for is kept: the screen's size, the room left for the terminal
  // with the controls' box in it (once fitted, the box they were fitted at),
  // the font size and the terminal's size at it.
  let arranged = null;
  function arrange() {
    const size = viewportSize();
    updateHint(size);
    const sizes = terminalSizes();
    const below = roomFor(false, size);
    const beside = roomFor(true, size);
    const sizeBelow = fontSizeFor(below, sizes);
    const sizeBeside = beside.fits ? fontSizeFor(beside, sizes) : 0;
    const useBeside = sizeBeside > sizeBelow || !below.fits;
    main.classList.toggle('beside', useBeside);
    const fontSize = useBeside ? sizeBeside : sizeBelow;
    arranged = { size, room: useBeside ? beside : below, fontSize, terminal: sizes(fontSize) };
    return fontSize;
  }

  // The font size the terminal was opened at still holds when neither the
  // screen nor the controls have changed size since: trying both
  // arrangements again would lay the page out twice more for nothing.
  const sameSize = (a, b) => a.width === b.width && a.height === b.height;
  function stillArranged() {
    return sameSize(viewportSize(), arranged.size) && sameSize(controls.getBoundingClientRect(), arranged.room.box);
  }

  function overflows(room) {
    const box = terminalElement.getBoundingClientRect();
    return box.width > room.width + 0.5 || box.height > room.height + 0.5;
  }

  function fit(terminal, { opened = false } = {}) {
    releasePlace();
    let fontSize = opened && stillArranged() ? arranged.fontSize : arrange();
    if (fontSize !== terminal.options.fontSize) terminal.options.fontSize = fontSize;
    // Should the terminal measure its font otherwise than worked out here,
    // it steps down until it fits.
    while (overflows(arranged.room) && fontSize > kSmallestFontSize) {
      terminal.options.fontSize = (fontSize -= kFontStep);
    }
    arranged.room.box = controls.getBoundingClientRect();
  }

  // The terminal measured its cells when it opened, perhaps before the
  // embedded font was ready; a change of family has it measure again.
  function measureAgain(terminal) {
    terminal.options.fontFamily = 'monospace';
    terminal.options.fontFamily = fontFamily;
  }

  // The terminal's place at the size it opens at, from the page's first
  // frame on: the page is arranged as this script runs, before the browser
  // draws anything, so that the controls are drawn where they stay instead
  // of where an empty terminal would leave them. The terminal takes the
  // place over at its first fit, in the first frame after it opened, when
  // it has laid itself out (attach). xterm.js rounds its cells' width and
  // height together to whole pixels.
  function reservePlace() {
    const { width, height } = arranged.terminal;
    terminalElement.style.width = `${Math.round(width - kFrame)}px`;
    terminalElement.style.height = `${Math.round(height - kFrame)}px`;
  }
  function releasePlace() {
    terminalElement.style.width = '';
    terminalElement.style.height = '';
  }

  function attach(terminal) {
    // A fit in the next frame, before it is drawn: the layout it reads is the
    // one that frame lays out anyway. Several calls before it are one fit,
    // the fit of a freshly opened terminal only if all were.
    let scheduled = null;
    const refit = ({ opened = false } = {}) => {
      if (scheduled !== null) {
        scheduled.opened &&= opened;
        return;
      }
      scheduled = { opened };
      requestAnimationFrame(() => {
        const options = scheduled;
        scheduled = null;
        fit(terminal, options);
      });
    };
    window.addEventListener('resize', () => refit());
    // The controls change size by themselves too (a message, a record
    // count). The observer also reports the size they were fitted at, which
    // needs nothing done.
    new ResizeObserver(() => {
      if (!sameSize(controls.getBoundingClientRect(), arranged.room.box)) refit();
    }).observe(controls);
    window.visualViewport?.addEventListener('resize', () => refit());
    screen.orientation?.addEventListener('change', () => refit());
    hint.querySelector('button').addEventListener('click', () => {
      hintDismissed = true;
      hint.hidden = true;
      fit(terminal);
    });
    // The terminal opened at the size worked out for it; whether it drew at
    // that size is seen in its first frame.
    refit({ opened: true });
    // A font that comes later has the terminal measure its cells again; one
    // that fails leaves the system's fonts, already in use.
    if (embeddedFont === null || embeddedFont.status === 'error') {
      layout.font = 'failed';
    } else if (embeddedFont.status === 'loaded') {
      layout.font = 'loaded';
    } else {
      embeddedFont.loaded.then(() => {
        layout.font = 'loaded';
        measureAgain(terminal);
        fit(terminal);
      }, () => { layout.font = 'failed'; });
    }
  }

  // A stop by touch: the first press arms the button and says how to go on;
  // a second press, from kConfirmNotBeforeMs (when the button becomes
  // 'confirmable') up to kConfirmWithinMs after the first, stops. A press in
  // between is taken as part of the first.
  function touchStop(button, stop) {
    const label = button.textContent;
    const armedLabel = button.dataset.armedLabel;
    let timers = [];
    const disarm = () => {
      for (const timer of timers) clearTimeout(timer);
      timers = [];
      button.classList.remove('armed', 'confirmable');
      button.textContent = label;
    };
    return {
      press() {
        if (button.classList.contains('confirmable')) {
          disarm();
          stop();
        } else if (!button.classList.contains('armed')) {
          button.classList.add('armed');
          button.textContent = armedLabel;
          timers = [
            setTimeout(() => button.classList.add('confirmable'), kConfirmNotBeforeMs),
            setTimeout(disarm, kConfirmWithinMs),
          ];
        }
      },
      enable(enabled) {
        disarm();
        button.disabled = !enabled;
      },
    };
  }

  arrange();
  reservePlace();

  // font: 'loading', then 'loaded' or 'failed' (for the tests).
  // fittingFontSize: the font size to open the terminal at (page.js), so
  // that it opens fitted: the one the page was arranged for.
  const layout = { fontFamily, font: 'loading', fittingFontSize: () => arranged.fontSize, attach, touchStop };
  return layout;
})();
