// The fit's arithmetic: the terminal's size at a font size as xterm.js lays
// it out, the largest font size that fits a room, and the arrangement that
// leaves the terminal larger.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  besideMayWin,
  chooseArrangement,
  chooseRoom,
  fontSizeFor,
  isCompact,
  kFontStep,
  kSmallestFontSize,
  remembered,
  terminalSize,
} from '../../../web/page/fit.js';

// A font like the embedded one: an advance of half the size, a font box of
// 1.17 times it, as a canvas measures them.
const metricsAt = (fontSize) => ({ width: fontSize / 2, ascent: fontSize * 0.88, descent: fontSize * 0.29 });
const sizesAt = (pixelRatio) => remembered((fontSize) => terminalSize(metricsAt(fontSize), pixelRatio));
const fits = (size, room) => size.width <= room.width && size.height <= room.height;

describe('the terminal at a font size', () => {
  test('80 advances and 25 rows in whole device pixels, with the frame', () => {
    assert.deepEqual(terminalSize({ width: 10, ascent: 17.6, descent: 5.8 }, 1), { width: 802, height: 602 });
    // A font box of 11.2 px is 22.4 device pixels at twice the pixels, so a
    // row of 23 device pixels, 11.5 px; at three times, 34 of them.
    assert.deepEqual(terminalSize({ width: 5, ascent: 8.4, descent: 2.8 }, 2), { width: 402, height: 25 * 11.5 + 2 });
    assert.deepEqual(terminalSize({ width: 5, ascent: 8.4, descent: 2.8 }, 3), {
      width: 402,
      height: 25 * (34 / 3) + 2,
    });
  });
});

describe('the font size that fits', () => {
  // Screens of phones, tablets and desktops, held either way, as the room
  // they leave the terminal.
  const rooms = [
    [358, 600],
    [600, 358],
    [828, 270],
    [736, 700],
    [1008, 560],
    [1350, 650],
    [1904, 960],
    [667, 280],
    [100, 50],
  ];
  for (const pixelRatio of [1, 2, 3]) {
    for (const [width, height] of rooms) {
      test(`${width} x ${height} at ${pixelRatio} device pixels a pixel: the largest that fits`, () => {
        const sizes = sizesAt(pixelRatio);
        const room = { width, height };
        const fontSize = fontSizeFor(room, sizes);
        assert.equal(fontSize % kFontStep, 0, 'a whole step');
        if (fontSize > kSmallestFontSize) assert.ok(fits(sizes(fontSize), room), `${fontSize} px fits`);
        assert.ok(!fits(sizes(fontSize + kFontStep), room), `${fontSize + kFontStep} px does not`);
      });
    }
  }

  test('never below the smallest size, however small the room', () => {
    assert.equal(fontSizeFor({ width: 10, height: 10 }, sizesAt(1)), kSmallestFontSize);
  });
});

describe('the arrangement', () => {
  const sizes = sizesAt(1);
  test('beside where that leaves the terminal larger, below where it does not', () => {
    const wide = chooseArrangement(
      { width: 820, height: 200, fits: true },
      { width: 600, height: 380, fits: true },
      sizes,
    );
    assert.equal(wide.beside, true);
    assert.equal(wide.fontSize, fontSizeFor({ width: 600, height: 380 }, sizes));
    const tall = chooseArrangement(
      { width: 760, height: 700, fits: true },
      { width: 500, height: 900, fits: true },
      sizes,
    );
    assert.deepEqual(tall, { beside: false, fontSize: fontSizeFor({ width: 760, height: 700 }, sizes) });
  });

  // Beside is worked out only where the next size up from below fits it:
  // the choice is the one that working out both would make.
  test('the same choice as working out both arrangements', () => {
    const both = (below, beside, sizes) => {
      const sizeBelow = fontSizeFor(below, sizes);
      const sizeBeside = beside.fits ? fontSizeFor(beside, sizes) : 0;
      const useBeside = sizeBeside > sizeBelow || !below.fits;
      return { beside: useBeside, fontSize: useBeside ? sizeBeside : sizeBelow };
    };
    for (const pixelRatio of [1, 2, 3]) {
      const sizes = sizesAt(pixelRatio);
      for (const [width, height] of [
        [1260, 700],
        [820, 200],
        [600, 358],
        [358, 600],
        [1904, 900],
      ]) {
        for (const narrower of [0, 40, 120, 300]) {
          for (const taller of [0, 20, 60, 200]) {
            for (const fit of [true, false]) {
              const below = { width, height, fits: fit };
              const beside = { width: width - narrower, height: height + taller, fits: true };
              const label = `${width} x ${height}, beside ${beside.width} x ${beside.height}, at ${pixelRatio}`;
              assert.deepEqual(chooseArrangement(below, beside, sizes), both(below, beside, sizes), label);
            }
          }
        }
      }
    }
  });

  test('never where the controls do not fit', () => {
    const below = { width: 820, height: 200, fits: true };
    const beside = { width: 600, height: 380, fits: false };
    assert.deepEqual(chooseArrangement(below, beside, sizes), { beside: false, fontSize: fontSizeFor(below, sizes) });
    const cramped = chooseArrangement({ ...below, fits: false }, { ...beside, fits: true, width: 100 }, sizes);
    assert.equal(cramped.beside, true);
  });

  // The page lays the controls out beside the terminal only where that may
  // win: where the next font size up from the one below is too wide for the
  // width the controls' column leaves beside it, no room beside it (of that
  // width or narrower, however tall) may leave the terminal larger.
  test('beside is tried only where it may leave the terminal larger', () => {
    for (const pixelRatio of [1, 2, 3]) {
      const sizes = sizesAt(pixelRatio);
      for (const [width, height] of [
        [1260, 700],
        [1260, 400],
        [760, 700],
        [358, 600],
        [820, 200],
        [600, 358],
        [1904, 900],
      ]) {
        const below = { width, height, fits: true };
        for (const column of [0, 60, 268]) {
          const widest = width - column;
          if (besideMayWin(below, widest, sizes)) continue;
          for (const narrower of [0, 1, 60]) {
            for (const taller of [0, 200, 2000]) {
              const beside = { width: widest - narrower, height: height + taller, fits: true };
              assert.equal(chooseArrangement(below, beside, sizes).beside, false, `${width} x ${height}, ${column}`);
            }
          }
        }
      }
    }
    // Held back by its height below, as on a phone held sideways: beside
    // is tried, and wins.
    const sideways = { width: 820, height: 200, fits: true };
    assert.equal(besideMayWin(sideways, 600, sizes), true);
    assert.equal(chooseArrangement(sideways, { width: 600, height: 380, fits: true }, sizes).beside, true);
    assert.equal(besideMayWin({ width: 900, height: 800, fits: false }, 600, sizes), true);
    assert.equal(besideMayWin({ width: 900, height: 800, fits: true }, 900, sizes), false);
    // A desktop's window: the room below holds the terminal back by its
    // height, but the column beside leaves too little width for more.
    const desktop = { width: 1160, height: 672, fits: true };
    assert.equal(besideMayWin(desktop, 1160, sizes), true);
    assert.equal(besideMayWin(desktop, 1160 - 8 - 260, sizes), false);
  });
});

// The page at a size as its styles lay it out, from what the page measured
// there: its padding and gap, the columns' widths beside the terminal, and
// the controls' box in each arrangement (below or beside, compact, dense),
// with the embedded font as the canvas measures it (its advance, ascent
// and descent each in whole pixels). The choice, size by size,
// is the one the page makes and the page tests hold to.
describe('the arrangement at a size', () => {
  const kBoxes = {
    desktop: {
      below: [1084, 104],
      compact: [164, 302],
      beside: [260, 470],
      'beside compact': [164, 302],
      'compact dense': [188, 250],
      'beside compact dense': [188, 250],
    },
    sideways: {
      below: [659, 148],
      compact: [164, 236],
      beside: [260, 386],
      'beside compact': [164, 236],
      'compact dense': [188, 140],
      'beside compact dense': [188, 140],
    },
    upright: {
      below: [374, 266],
      compact: [164, 256],
      beside: [260, 434],
      'beside compact': [164, 256],
      'compact dense': [188, 152],
      'beside compact dense': [188, 152],
    },
    zoomed: {
      below: [371, 162],
      compact: [128, 176],
      beside: [260, 302],
      'beside compact': [128, 176],
      'compact dense': [140, 104],
      'beside compact dense': [140, 104],
    },
  };
  const kColumns = { beside: 260, compact: 164 };
  const kZoomedColumns = { beside: 260, compact: 128 };
  const embedded = (pixelRatio) =>
    remembered((fontSize) =>
      terminalSize(
        { width: Math.round(fontSize / 2), ascent: Math.round(fontSize * 0.88), descent: Math.round(fontSize * 0.12) },
        pixelRatio,
      ),
    );
  function pageAt(size, boxes, widths) {
    const padding = size.height <= 500 ? 4 : 8;
    const gap = padding;
    const roomFor = (beside, dense) => {
      const compact = dense || isCompact(beside, size);
      const kind = [beside && 'beside', compact && 'compact', dense && 'dense'].filter(Boolean).join(' ') || 'below';
      const [width, height] = boxes[kind];
      const box = { width: Math.min(width, size.width - 2 * padding), height };
      const inner = { width: size.width - 2 * padding, height: size.height - 2 * padding };
      return beside
        ? {
            beside,
            dense,
            box,
            width: inner.width - gap - box.width,
            height: inner.height,
            fits: height <= inner.height,
          }
        : { beside, dense, box, width: inner.width, height: inner.height - gap - height, fits: width <= inner.width };
    };
    return { roomFor, gap, ...widths };
  }
  // Width x height, device pixels a CSS pixel, the boxes measured there, and
  // the choice: beside or below, dense, the font size.
  const kSizes = [
    // A laptop's window: beside, by the width the room below leaves
    // beside it, which is inside the page's padding already.
    [1100, 600, 1, 'desktop', kColumns, { beside: true, dense: false, fontSize: 20.5 }],
    [1366, 768, 1, 'desktop', kColumns, { beside: true, dense: false, fontSize: 26.5 }],
    // A phone held sideways: beside, by the width the compact column
    // leaves it, not the wider column of a taller screen.
    [667, 390, 3, 'sideways', kColumns, { beside: true, dense: false, fontSize: 12.5 }],
    [844, 390, 3, 'sideways', kColumns, { beside: true, dense: false, fontSize: 15 }],
    [390, 844, 3, 'upright', kColumns, { beside: false, dense: false, fontSize: 8.5 }],
    // A phone held sideways at 150 %: the compact column too tall, the
    // dense one beside.
    [379, 167, 4.5, 'zoomed', kZoomedColumns, { beside: true, dense: true, fontSize: 4.5 }],
  ];
  for (const [width, height, pixelRatio, kind, widths, expected] of kSizes) {
    test(`${width} x ${height} at ${pixelRatio} device pixels a pixel`, () => {
      const size = { width, height };
      const sizes = embedded(pixelRatio);
      const room = chooseRoom(size, pageAt(size, kBoxes[kind], widths), sizes);
      assert.deepEqual({ beside: room.beside, dense: room.dense, fontSize: fontSizeFor(room, sizes) }, expected);
    });
  }
});
