// The view of the records (記録を見る): the kept records summarised by the
// program's own C++ as a table, a picture per note and the advice given,
// and listed newest first; files dropped or picked added for as long as it
// is open and never stored; used from the keyboard, read by a screen
// reader, and fitting a phone held either way up.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

const kTyre = 'タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。';
const kAllYes = 'ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの';
const kAllClear = '今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。';
const kHeader = '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n';
const kKept = 'このブラウザの記録';

const line = (stamp, note, code, advice) => `${stamp},${note},${code.split('').join(',')},${code},${advice}\r\n`;

// Records kept by an earlier visit, in the form the page stores them.
const keptBefore = (list) => localStorage.setItem('mceval-records', JSON.stringify(list));

// From the keyboard; where the records are folded behind their count (a
// phone), the count unfolds them first.
async function openView(page) {
  const drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
  if (!(await page.locator('#view-records').isVisible())) await page.click('#records-fold');
  await page.focus('#view-records');
  await page.keyboard.press('Enter');
  await drawnAfter(page, drawn);
}

async function drawnAfter(page, drawn) {
  await web.waitFor(page, (before) => window.mcevalProbe.recordsViewDrawn > before, drawn);
}

// A table's rows as the text of their cells, header cells included.
const rows = (page, selector) =>
  page.$$eval(`${selector} tr`, (trs) => trs.map((tr) => [...tr.cells].map((cell) => cell.textContent)));

const messages = (page) => page.$$eval('#records-view-messages li', (items) => items.map((item) => item.textContent));

describe('the view of the records', () => {
  test('summarises the kept records by note with a picture each, their advice, and lists them newest first', async () => {
    const kept = [
      { recorded_at: '2026-12-20T14:05:31+09:00', note: 'R1, soft', code: '10110', advice: kTyre },
      { recorded_at: '2026-12-20T14:09:00+09:00', note: '', code: '00000', advice: kAllClear },
      { recorded_at: '2026-12-20T14:07:10+09:00', note: 'R1, soft', code: '11111', advice: kAllYes },
    ];
    const { page, context, errors } = await web.openSettled(browser, web.fastPage, {
      initScript: keptBefore,
      initArg: kept,
    });
    await openView(page);
    const view = page.getByRole('dialog', { name: '記録を見る' });
    assert.equal(await view.isVisible(), true);
    assert.equal(
      await page.evaluate(() => document.getElementById('records-view').contains(document.activeElement)),
      true,
      'the keyboard is in the view',
    );

    assert.deepEqual(await rows(page, '#records-summary'), [
      ['メモ', '評価', '質問1 シミー', '質問2 バンキング', '質問3 ブレーキング', '質問4 横揺れ', '質問5 振動'],
      ['R1, soft', '2', '2', '1', '2', '2', '1'],
      ['（メモなし）', '1', '0', '0', '0', '0', '0'],
      ['全体', '3', '2', '1', '2', '2', '1'],
    ]);

    // One picture per note and one over all, each with its words.
    const pictures = page.getByRole('img');
    assert.equal(await pictures.count(), 3);
    assert.equal(
      await page
        .getByRole('img', { name: /^R1, soft：評価 2 件のうち 質問1 シミー 2 件、質問2 バンキング 1 件、/ })
        .count(),
      1,
    );
    // The bars are as long as the share of the note's evaluations.
    const widths = await page.$$eval('#records-notes section:first-child rect.bar', (bars) =>
      bars.map((bar) => Number(bar.getAttribute('width'))),
    );
    assert.deepEqual(widths, [200, 100, 200, 200, 100]);
    // Readable without colour: every bar and frame is in the text's colour.
    const text = await page.$eval('#records-view', (view) => getComputedStyle(view).color);
    const paints = await page.$$eval('#records-notes rect', (rects) =>
      rects.flatMap((rect) => [getComputedStyle(rect).fill, getComputedStyle(rect).stroke]),
    );
    assert.ok(
      paints.every((paint) => paint === 'none' || paint === text),
      paints.join(' '),
    );

    assert.deepEqual(await rows(page, '#records-notes section:first-child table'), [
      ['回数', '助言（最初の行）'],
      ['1', kTyre],
      ['1', kAllYes],
    ]);
    assert.deepEqual(await rows(page, '#records-list tbody'), [
      ['2026-12-20T14:09:00+09:00', '（メモなし）', '00000', kAllClear, kKept],
      ['2026-12-20T14:07:10+09:00', 'R1, soft', '11111', kAllYes, kKept],
      ['2026-12-20T14:05:31+09:00', 'R1, soft', '10110', kTyre, kKept],
    ]);

    // A screen reader meets the view alone while it is open: its tables,
    // its pictures by their words, and none of the page's keys behind it.
    const cdp = await context.newCDPSession(page);
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const seen = nodes.filter((node) => !node.ignored).map((node) => [node.role?.value, node.name?.value ?? '']);
    const named = (role) => seen.filter(([r]) => r === role).map(([, name]) => name);
    assert.ok(named('dialog').includes('記録を見る'));
    assert.ok(named('table').includes('メモごとの評価の数と、各質問で「感じた」と答えた数'), named('table').join(', '));
    assert.ok(named('table').includes('記録（新しい順）'));
    assert.equal(named('image').length, 3, named('image').join(', '));
    assert.ok(named('image').every((name) => /：評価 \d+ 件のうち 質問1 シミー \d+ 件、/.test(name)));
    assert.ok(!named('button').includes('「1」を送る'), 'the keys behind the view are out of reach');

    await page.keyboard.press('Escape');
    await web.waitFor(page, () => !document.getElementById('records-view').open);
    // The dialog's close event, which hands the terminal the focus back,
    // comes in a task after the dialog has closed.
    await web.waitFor(page, () => document.activeElement === window.mcevalProbe.terminal.textarea);
    assert.deepEqual(await web.storedRecords(page), kept);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('takes dropped and picked files into the summary while it is open, and not after', async () => {
    const { page, context, errors } = await web.openSettled(browser);
    await openView(page);
    assert.deepEqual(await rows(page, '#records-summary tbody'), []);
    assert.deepEqual(await rows(page, '#records-summary tfoot'), [['全体', '0', '0', '0', '0', '0', '0']]);

    const day =
      kHeader +
      line('2026-12-19T10:00:00+09:00', 'R2', '10110', kTyre) +
      line('2026-12-19T10:05:00+09:00', 'R2', '10110', kTyre) +
      line('2026-12-19T10:10:00+09:00', 'R2', '10111', kTyre);
    let drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
    await page.evaluate((text) => {
      const files = new DataTransfer();
      files.items.add(new File([text], 'day.csv', { type: 'text/csv' }));
      const view = document.getElementById('records-view');
      view.dispatchEvent(new DragEvent('dragover', { dataTransfer: files, bubbles: true, cancelable: true }));
      view.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, day);
    await drawnAfter(page, drawn);
    assert.deepEqual(await rows(page, '#records-summary tbody'), [['R2', '2', '2', '0', '2', '2', '0']]);
    assert.deepEqual(await messages(page), [
      'day.csv の 4 行目は記録ではありません（助言が回答から決まるものと違います）',
    ]);
    assert.deepEqual(await rows(page, '#records-list tbody'), [
      ['2026-12-19T10:05:00+09:00', 'R2', '10110', kTyre, 'day.csv'],
      ['2026-12-19T10:00:00+09:00', 'R2', '10110', kTyre, 'day.csv'],
    ]);

    drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
    await page.setInputFiles('#records-view-files', [
      { name: 'other.txt', mimeType: 'text/plain', buffer: Buffer.from('name,age\r\nA,3\r\n') },
      {
        name: 'more.csv',
        mimeType: 'text/csv',
        buffer: Buffer.from(kHeader + line('2026-12-19T11:00:00+09:00', '', '00000', kAllClear)),
      },
    ]);
    await drawnAfter(page, drawn);
    assert.deepEqual(await rows(page, '#records-summary tbody'), [
      ['R2', '2', '2', '0', '2', '2', '0'],
      ['（メモなし）', '1', '0', '0', '0', '0', '0'],
    ]);
    assert.deepEqual(await messages(page), [
      'other.txt：記録のファイルではありません（見出しの行がありません）',
      'day.csv の 4 行目は記録ではありません（助言が回答から決まるものと違います）',
    ]);

    await page.getByRole('button', { name: '閉じる' }).click();
    await openView(page);
    assert.deepEqual(await rows(page, '#records-summary tbody'), [], 'what was added went with the view');
    assert.deepEqual(await messages(page), []);
    assert.deepEqual(await web.storedRecords(page), [], 'nothing was stored');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('lists the records a page of a hundred at a time, newest first, and counts them all', async () => {
    const stamp = (i) =>
      `2026-12-${String(1 + Math.floor(i / 60)).padStart(2, '0')}T10:${String(i % 60).padStart(2, '0')}:00+09:00`;
    const kept = Array.from({ length: 250 }, (_, i) => ({
      recorded_at: stamp(i),
      note: `R${i}`,
      code: '10110',
      advice: kTyre,
    }));
    const { page, context, errors } = await web.openSettled(browser, web.fastPage, {
      initScript: keptBefore,
      initArg: kept,
    });
    await web.recordsSettled(page);
    await openView(page);
    const listed = async () => (await rows(page, '#records-list tbody')).map(([, note]) => note);
    const notes = (from, to) => Array.from({ length: from - to + 1 }, (_, i) => `R${from - i}`);
    const range = page.locator('#records-list-range');
    const newer = page.getByRole('button', { name: '新しい記録' });
    const older = page.getByRole('button', { name: '古い記録' });
    assert.equal(await page.locator('#records-view-count').textContent(), '記録 250 件');
    assert.deepEqual(await rows(page, '#records-summary tfoot'), [['全体', '250', '250', '0', '250', '250', '0']]);
    assert.deepEqual(await listed(), notes(249, 150));
    assert.equal(await range.textContent(), '1〜100 件目（全 250 件）');
    assert.ok(await newer.isDisabled());
    await older.click();
    assert.deepEqual(await listed(), notes(149, 50));
    await older.click();
    assert.deepEqual(await listed(), notes(49, 0));
    assert.equal(await range.textContent(), '201〜250 件目（全 250 件）');
    assert.ok(await older.isDisabled());
    await newer.click();
    assert.deepEqual(await listed(), notes(149, 50));
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A large file is read as it streams in, the bytes read shown against
  // its size, and can be stopped: here its stream gives half a megabyte,
  // then holds, as a slow disk would. It is read in the view's worker, or
  // on the page's own thread where the browser runs no worker.
  function heldStreams() {
    Blob.prototype.stream = function heldStream() {
      let given = 0;
      const whole = this;
      return new ReadableStream({
        async pull(controller) {
          if (given >= 512 * 1024) return new Promise(() => {});
          const piece = new Uint8Array(await whole.slice(given, given + 65536).arrayBuffer());
          given += piece.length;
          controller.enqueue(piece);
          return undefined;
        },
      });
    };
  }
  for (const [where, withoutWorkers] of [
    ["in the view's worker", false],
    ['where the browser runs no worker', true],
  ]) {
    test(`shows how much of a file it has read, and stops reading it when asked: ${where}`, async () => {
      const { page, context, errors } = await web.openSettled(browser, web.fastPage, {
        initScript: (none) => {
          if (none) delete window.Worker;
        },
        initArg: withoutWorkers,
      });
      await web.recordsSettled(page);
      await page.evaluate(heldStreams);
      await openView(page);
      // The worker is started by the view's first drawing.
      assert.equal(page.workers().length, withoutWorkers ? 0 : 1);
      for (const worker of page.workers()) await worker.evaluate(heldStreams);
      const many = kHeader + line('2026-12-19T10:00:00+09:00', 'R2', '10110', kTyre).repeat(12000);
      const size = Buffer.byteLength(many);
      const drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
      await page.evaluate((text) => {
        const files = new DataTransfer();
        files.items.add(new File([text], 'big.csv', { type: 'text/csv' }));
        const view = document.getElementById('records-view');
        view.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
      }, many);
      await web.waitFor(page, () => document.querySelector('#records-view-progress progress').value > 0);
      assert.equal(await page.locator('#records-view-progress progress').getAttribute('max'), String(size));
      await page.getByRole('button', { name: '読み込みを止める' }).click();
      await drawnAfter(page, drawn);
      assert.deepEqual(await messages(page), ['big.csv：読み込みを止めました（集計に加えていません）']);
      assert.equal(await page.locator('#records-view-count').textContent(), '記録 0 件');
      assert.equal(await page.locator('#records-view-progress').isVisible(), false);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // Two evaluations alike in the same second (two pages, one rider) are
  // two records the page keeps: each counted, however many there are.
  test('counts every record the page keeps, alike or not', async () => {
    const alike = { recorded_at: '2026-12-20T14:05:31+09:00', note: 'R1', code: '10110', advice: kTyre };
    const { page, context, errors } = await web.openSettled(browser, web.fastPage, {
      initScript: keptBefore,
      initArg: Array(1200).fill(alike),
    });
    await web.recordsSettled(page);
    await openView(page);
    assert.equal(await page.locator('#records-view-count').textContent(), '記録 1200 件');
    assert.deepEqual(await messages(page), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('draws again and again with one instance of the program, each drawing afresh', async () => {
    const kept = [{ recorded_at: '2026-12-20T14:05:31+09:00', note: 'R1', code: '10110', advice: kTyre }];
    const { page, context, errors } = await web.openSettled(browser, web.fastPage, {
      initScript: (list) => {
        localStorage.setItem('mceval-records', JSON.stringify(list));
        // Every instance of the module made, however it is made.
        window.instancesMade = 0;
        const { Instance, instantiate } = WebAssembly;
        WebAssembly.Instance = function (...args) {
          window.instancesMade += 1;
          return new Instance(...args);
        };
        WebAssembly.instantiate = (...args) => {
          window.instancesMade += 1;
          return instantiate(...args);
        };
      },
      initArg: kept,
    });
    await web.recordsSettled(page);
    const made = [];
    // The view's worker, as it stood after the first drawing, and the
    // instances made in it since.
    let worker = null;
    const countInstances = () => {
      self.instancesMade = 0;
      const { instantiate } = WebAssembly;
      WebAssembly.instantiate = (...args) => {
        self.instancesMade += 1;
        return instantiate(...args);
      };
    };
    for (let drawing = 0; drawing < 3; ++drawing) {
      await openView(page);
      assert.equal(page.workers().length, 1, 'one worker');
      if (drawing === 0) {
        [worker] = page.workers();
        await worker.evaluate(countInstances);
      }
      assert.equal(page.workers()[0], worker, 'the same worker');
      made.push(await page.evaluate(() => window.instancesMade));
      assert.equal(await page.locator('#records-view-count').textContent(), '記録 1 件', `drawing ${drawing + 1}`);
      assert.deepEqual(await rows(page, '#records-summary tbody'), [['R1', '1', '1', '0', '1', '1', '0']]);
      await page.click('#close-records-view');
      // Closed before it is opened again: while it is open, the page
      // behind it takes no focus.
      await web.waitFor(page, () => !document.getElementById('records-view').open);
    }
    assert.equal(made[2], made[0], `instances made by the first drawing and after: ${made}`);
    assert.equal(await worker.evaluate(() => self.instancesMade), 0, 'instances made in the worker after its first');
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Files dropped onto the view, each one drop after the other, each drawn.
  async function drop(page, files) {
    for (const { name, bytes } of files) {
      const drawn = await page.evaluate(() => window.mcevalProbe.recordsViewDrawn);
      await page.evaluate(
        ([fileName, content]) => {
          const files = new DataTransfer();
          files.items.add(new File([new Uint8Array(content)], fileName, { type: 'text/csv' }));
          const view = document.getElementById('records-view');
          view.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
        },
        [name, [...bytes]],
      );
      await drawnAfter(page, drawn);
    }
  }

  const csv = (text) => Buffer.from(text, 'utf8');
  const kDay =
    kHeader +
    line('2026-12-19T10:00:00+09:00', 'R2', '10110', kTyre) +
    line('2026-12-19T10:05:00+09:00', 'R2', '00000', kAllClear);
  const kDayAndMore = kDay + line('2026-12-19T11:00:00+09:00', 'R3', '11111', kAllYes);
  const kOther = kHeader + line('2026-12-19T12:00:00+09:00', '', '00000', kAllClear);
  // タイヤ特性 in Shift_JIS, as an older spreadsheet saves the file.
  const kShiftJisTyre = Buffer.from([0x83, 0x5e, 0x83, 0x43, 0x83, 0x84, 0x93, 0xc1, 0x90, 0xab]);
  const kShiftJis = Buffer.concat([
    csv(kHeader.slice(1) + '2026-12-19T10:00:00+09:00,R2,1,0,1,1,0,10110,'),
    kShiftJisTyre,
    csv('\r\n'),
  ]);
  // Larger than a part the view reads at once: its lines counted on from
  // part to part.
  const kLong = (() => {
    const two = (n) => String(n).padStart(2, '0');
    let text = kHeader;
    for (let i = 0; i < 1500; ++i) {
      if (i === 1200) text += line('2026-12-19T23:59:59+09:00', 'R9', '10110', kAllYes);
      text += line(`2026-12-${two(1 + Math.floor(i / 60))}T09:${two(i % 60)}:00+09:00`, 'R9', '10110', kTyre);
    }
    return text;
  })();
  // Also larger than a part, every other row a note broken over two lines
  // in quotes, the second long, which is no record: each such row is read
  // whole, wherever a part ends.
  const kQuoted = (() => {
    const two = (n) => String(n).padStart(2, '0');
    let text = kHeader;
    const bad = [];
    let at = 2;
    for (let i = 0; i < 1500; ++i) {
      const stamp = `2026-12-${two(1 + Math.floor(i / 60))}T09:${two(i % 60)}:00+09:00`;
      if (i % 2 === 1) {
        text += `${stamp},"R1\n${'柔'.repeat(100)}",1,0,1,1,0,10110,${kTyre}\r\n`;
        bad.push(`quoted.csv の ${at} 行目は記録ではありません（メモに制御文字があります）`);
        at += 2;
      } else {
        text += line(stamp, 'R1', '10110', kTyre);
        at += 1;
      }
    }
    return { text, bad };
  })();
  // No record, one line that is none, longer than three parts and every
  // character of it three bytes: the ends of parts cut characters in two,
  // and the file is still UTF-8.
  const kCharactersCut = kHeader + line('2026-12-19T10:00:00+09:00', '柔'.repeat(70000), '10110', 'x');
  const kKeptRecords = [
    { recorded_at: '2026-12-20T14:05:31+09:00', note: 'R1', code: '10110', advice: kTyre },
    { recorded_at: '2026-12-20T14:09:00+09:00', note: '', code: '00000', advice: kAllClear },
  ];
  const kOwn = 'own download';
  const kCounting = [
    ["the page's own download added back", [kOwn], 2, ['mceval-records-own.csv：すでに読み込み済みです']],
    [
      'one file dropped twice',
      [
        ['day.csv', kDay],
        ['day.csv', kDay],
      ],
      4,
      ['day.csv：すでに読み込み済みです'],
    ],
    [
      'one file, another, then the first again',
      [
        ['day.csv', kDay],
        ['other.csv', kOther],
        ['day.csv', kDay],
      ],
      5,
      ['day.csv：すでに読み込み済みです'],
    ],
    [
      'a file of which some was read before',
      [
        ['day.csv', kDay],
        ['more.csv', kDayAndMore],
      ],
      5,
      ['more.csv：2 件はすでに読み込み済みのため、数えていません'],
    ],
    [
      'a file read in parts, a line no record far into it',
      [['long.csv', kLong]],
      1502,
      ['long.csv の 1202 行目は記録ではありません（助言が回答から決まるものと違います）'],
    ],
    ['a file read in parts, quoted line breaks in it', [['quoted.csv', kQuoted.text]], 752, kQuoted.bad],
    [
      "a file read in parts on the page's own thread, where the browser runs no worker",
      [['long.csv', kLong]],
      1502,
      ['long.csv の 1202 行目は記録ではありません（助言が回答から決まるものと違います）'],
      { withoutWorkers: true },
    ],
    [
      'a file of another kind, larger than a part, its lines past the first records',
      [['nohead.csv', kLong.slice(kHeader.length)]],
      2,
      ['nohead.csv：記録のファイルではありません（見出しの行がありません）'],
    ],
    [
      'a file of no record, its characters cut between parts',
      [['cut.csv', kCharactersCut]],
      2,
      ['cut.csv の 2 行目は記録ではありません（助言が回答から決まるものと違います）'],
    ],
    [
      'a file saved in Shift_JIS',
      [['sjis.csv', kShiftJis]],
      2,
      ['sjis.csv：UTF-8 のファイルではありません（Shift_JIS などで保存されています）。UTF-8 で保存し直してください'],
    ],
  ];
  const noWorkers = () => delete window.Worker;
  for (const [what, files, counted, said, { withoutWorkers = false } = {}] of kCounting) {
    test(`counts a record once however often it comes in, and says what a file is: ${what}`, async () => {
      const { page, context, errors } = await web.openSettled(browser, web.fastPage, {
        initScript: withoutWorkers ? [keptBefore, noWorkers] : keptBefore,
        initArg: kKeptRecords,
        contextOptions: { acceptDownloads: true },
      });
      await web.recordsSettled(page);
      const dropped = [];
      for (const file of files) {
        if (file !== kOwn) {
          dropped.push({ name: file[0], bytes: Buffer.isBuffer(file[1]) ? file[1] : csv(file[1]) });
          continue;
        }
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-records')]);
        dropped.push({ name: 'mceval-records-own.csv', bytes: readFileSync(await download.path()) });
      }
      await openView(page);
      assert.equal(page.workers().length, withoutWorkers ? 0 : 1);
      await drop(page, dropped);
      assert.equal(await page.locator('#records-view-count').textContent(), `記録 ${counted} 件`);
      assert.deepEqual(await messages(page), said);
      assert.equal((await rows(page, '#records-list tbody')).length, Math.min(counted, 100), 'a page of them');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  for (const [name, width, height] of [
    ['a phone upright', 390, 844],
    ['a phone sideways', 844, 390],
  ]) {
    test(`fits ${name}: the view scrolls, the page does not`, async () => {
      const kept = [];
      for (let i = 0; i < 30; ++i) {
        kept.push({
          recorded_at: `2026-12-20T14:${String(10 + i)}:00+09:00`,
          note: `R${i % 3}`,
          code: '10110',
          advice: kTyre,
        });
      }
      const { page, context } = await web.openSettled(browser, web.fastPage, {
        viewport: { width, height },
        isMobile: true,
        hasTouch: true,
        deviceScaleFactor: 3,
        initScript: keptBefore,
        initArg: kept,
      });
      await openView(page);
      const fit = await page.evaluate(() => {
        const view = document.getElementById('records-view');
        const box = view.getBoundingClientRect();
        const before = view.scrollTop;
        view.scrollTop = view.scrollHeight;
        return {
          box: [box.left, box.top, box.right, box.bottom],
          viewport: [innerWidth, innerHeight],
          pageScrolls:
            document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
          viewScrolled: view.scrollTop > before,
          viewWiderThanItself: view.scrollWidth > view.clientWidth,
          scrollY,
        };
      });
      assert.deepEqual(fit.box, [0, 0, width, height]);
      assert.equal(fit.pageScrolls, false);
      assert.equal(fit.viewScrolled, true, 'thirty records run past the screen, and the view scrolls to them');
      assert.equal(fit.viewWiderThanItself, false, 'a wide table scrolls inside its own box');
      assert.equal(fit.scrollY, 0);
      await context.close();
    });
  }
});
