// The fit's arithmetic: the terminal's size at a font size as xterm.js lays
// it out, the largest font size that fits a room, and the arrangement that
// leaves the terminal larger.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  besideMayWin,
  chooseArrangement,
  fontSizeFor,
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
