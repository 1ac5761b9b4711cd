// The page's records: kept in the browser with the note, downloaded as the
// terminal program's CSV, kept over a reload, deleted after asking once; and
// where storage fails, one message and the evaluation as always.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

// 2026-12-20T14:05:31+09:00, in a time zone nine hours east.
const kMoment = Date.UTC(2026, 11, 20, 5, 5, 31);
const kStamp = '2026-12-20T14:05:31+09:00';
const kTyre = 'タイヤ特性が不適当のようです。空気圧点検の他，踏面模様などを考察して下さい。';
const kAllYes = 'ショート・ショートのプログラムといえ，全くでたらめの評価項目を設けたもの';
const kAllClear = '今回のＭＣ試験評価はショート・ショートのため細部の指摘をしていません。';

const fixClock = (page) =>
  page.evaluate((moment) => {
    window.mcevalProbe.records.now = () => new Date(moment);
  }, kMoment);

async function openRecordingPage(initScript, options = {}, initArg = undefined) {
  const context = await browser.newContext({ timezoneId: 'Asia/Tokyo', acceptDownloads: true, ...options });
  if (initScript) await context.addInitScript(initScript, initArg);
  const { page, errors } = await recordingPageIn(context);
  return { page, context, errors };
}

// Another page of the same browser profile: the same storage.
async function recordingPageIn(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(pathToFileURL(web.fastPage).href);
  await web.settled(page);
  await web.recordsSettled(page);
  await fixClock(page);
  return { page, errors };
}

async function evaluate(page, answers) {
  await web.step(page, `2${answers.split('').join('\r')}`);
  const shown = await web.screen(page);
  await web.step(page, 'm');
  await web.recordsSettled(page);
  return shown;
}

const count = (page) => page.locator('#record-count').textContent();

async function download(page) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download-records')]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

const kHead = '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n';
const kCannotKeep = 'この環境では記録を保存できません。評価はこのまま続けられます。';
const notKept = (n) =>
  `記録 ${n} 件を保存できませんでした。このページを閉じると消えるため、「ダウンロード」で保存してください。`;

const record = (note, code, advice) => `${kStamp},${note},${code.split('').join(',')},${code},${advice}\r\n`;

describe('records', () => {
  test('three evaluations download as the CSV, a reload keeps them, deleting asks and empties them', async () => {
    const { page, context, errors } = await openRecordingPage();
    await page.fill('#note', 'R1, "cold" タイヤ');
    await page.press('#note', 'Enter');
    assert.equal(
      await page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea),
      true,
      'the terminal has the focus back',
    );
    for (const answers of ['10110', '11111', '00000']) await evaluate(page, answers);
    assert.equal(await count(page), '記録 3 件');
    const note = '"R1, ""cold"" タイヤ"';
    const expected =
      '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n' +
      record(note, '10110', kTyre) +
      record(note, '11111', kAllYes) +
      record(note, '00000', kAllClear);
    const first = await download(page);
    assert.equal(first.name, 'mceval-records-20261220.csv');
    assert.deepEqual(first.bytes, Buffer.from(expected, 'utf8'));

    await page.reload();
    await web.settled(page);
    await web.recordsSettled(page);
    await fixClock(page);
    assert.equal(await count(page), '記録 3 件');
    assert.equal(await page.inputValue('#note'), 'R1, "cold" タイヤ', 'the note is kept until changed');
    assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'));

    const asked = [];
    page.once('dialog', (dialog) => {
      asked.push(dialog.message());
      dialog.dismiss();
    });
    await page.click('#delete-records');
    await web.waitFor(page, () => true);
    assert.equal(asked.length, 1);
    assert.equal(await count(page), '記録 3 件', 'kept when the question is declined');
    page.once('dialog', (dialog) => {
      asked.push(dialog.message());
      dialog.accept();
    });
    await page.click('#delete-records');
    await web.waitFor(page, () => document.getElementById('record-count').textContent === '記録 0 件');
    assert.equal(asked.length, 2);
    assert.deepEqual(await web.storedRecords(page), []);
    await page.reload();
    await web.settled(page);
    await web.recordsSettled(page);
    assert.equal(await count(page), '記録 0 件');
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Records kept by the page before its file was made by the program, as
  // that page kept them: the same file, byte for byte.
  test('records kept in the storage as earlier pages kept them download as they did', async () => {
    const keptBefore = [
      { recorded_at: '2026-12-20T14:05:31+09:00', note: 'R1, "cold" タイヤ', code: '10110', advice: kTyre },
      { recorded_at: '2026-07-01T23:59:59-03:30', note: 'the "cold" one', code: '11111', advice: kAllYes },
      { recorded_at: '2027-01-02T03:04:05+05:45', note: '', code: '00000', advice: kAllClear },
    ];
    const { page, context, errors } = await openRecordingPage(
      (records) => {
        localStorage.setItem('mceval-records', JSON.stringify(records));
      },
      {},
      keptBefore,
    );
    assert.equal(await count(page), '記録 3 件');
    const expected =
      '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n' +
      '2026-12-20T14:05:31+09:00,"R1, ""cold"" タイヤ",1,0,1,1,0,10110,' +
      kTyre +
      '\r\n' +
      '2026-07-01T23:59:59-03:30,"the ""cold"" one",1,1,1,1,1,11111,' +
      kAllYes +
      '\r\n' +
      '2027-01-02T03:04:05+05:45,,0,0,0,0,0,00000,' +
      kAllClear +
      '\r\n';
    assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('typing in the note field reaches the field, not the program', async () => {
    const { page, context } = await openRecordingPage();
    const before = await web.screen(page);
    await page.click('#note');
    await page.keyboard.type('2 m 3');
    await page.keyboard.press('Escape');
    await web.settled(page);
    assert.equal(await page.inputValue('#note'), '2 m 3');
    assert.deepEqual(await web.screen(page), before, 'the menu still waits, untouched');
    assert.equal(await page.evaluate(() => document.activeElement === window.mcevalProbe.terminal.textarea), true);
    await evaluate(page, '10110');
    assert.equal(await count(page), '記録 1 件');
    await context.close();
  });

  test("the empty note field shows its placeholder in the page's font; a note is typed in the system's", async () => {
    const { page, context } = await openRecordingPage();
    const fontOf = (selector) => page.evaluate((s) => getComputedStyle(document.querySelector(s)).fontFamily, selector);
    const pageFont = await fontOf('#record-count');
    assert.equal(await fontOf('#note'), pageFont, 'the placeholder, like the labels beside it');
    await page.fill('#note', 'ライダー Ａ');
    assert.notEqual(await fontOf('#note'), pageFont, 'a note may hold any character');
    await context.close();
  });

  // Storage the page cannot use, each way a browser refuses it.
  const kFailing = [
    [
      'localStorage and IndexedDB throwing',
      () => {
        const refuse = () => {
          throw new DOMException('full', 'QuotaExceededError');
        };
        Storage.prototype.getItem = refuse;
        Storage.prototype.setItem = refuse;
        Storage.prototype.removeItem = refuse;
        IDBFactory.prototype.open = refuse;
      },
    ],
    [
      'no IndexedDB',
      () => {
        Object.defineProperty(window, 'indexedDB', { value: undefined });
      },
    ],
    [
      'IndexedDB refusing to open',
      () => {
        IDBFactory.prototype.open = function refusedOpen() {
          const request = {};
          // Refused after the caller has set its handlers, as IndexedDB does.
          queueMicrotask(() => request.onerror?.({ target: request }));
          return Object.assign(request, { error: new DOMException('refused', 'UnknownError') });
        };
      },
    ],
  ];
  for (const [what, refuse] of kFailing) {
    test(`with storage failing (${what}): said at once, one message, the evaluation works as always, the records downloaded`, async () => {
      const { page, context, errors } = await openRecordingPage(refuse);
      const message = page.locator('#records-message');
      assert.equal(await message.textContent(), kCannotKeep, 'said before any evaluation');
      const shown = await evaluate(page, '10110');
      assert.ok(web.describe(shown).includes(kTyre.slice(0, 10)), web.describe(shown));
      await evaluate(page, '11111');
      assert.equal(await message.textContent(), notKept(2));
      assert.equal(await page.locator('[role=status]:not(:empty)').count(), 1, 'said once');
      assert.equal(await page.evaluate(() => window.mcevalProbe.state), 'running');
      const expected = kHead + record('', '10110', kTyre) + record('', '11111', kAllYes);
      assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'), 'the download holds both');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // Storage that the browser keeps (only the quota has something to say)
  // and that refuses every record after the first as it commits: run in
  // the page before its own script.
  function fullAfterOneRecord() {
    StorageManager.prototype.persisted = async () => true;
    const add = IDBObjectStore.prototype.add;
    let added = 0;
    IDBObjectStore.prototype.add = function addWithinQuota(value, key) {
      const request = add.call(this, value, key);
      added += 1;
      if (added > 1) this.transaction.abort();
      return request;
    };
  }

  test('storage that takes one record and then is full: the count is what a reload finds, the rest is said and downloaded', async () => {
    const { page, context, errors } = await openRecordingPage(fullAfterOneRecord);
    const message = page.locator('#records-message');
    await evaluate(page, '10110');
    assert.equal(await count(page), '記録 1 件');
    assert.equal(await message.textContent(), '');
    await evaluate(page, '11111');
    assert.equal(await count(page), '記録 1 件', 'the second record is not kept');
    assert.equal(await message.textContent(), notKept(1), 'said when the write fails');
    await evaluate(page, '00000');
    assert.equal(await count(page), '記録 1 件');
    assert.equal(await message.textContent(), notKept(2));
    assert.equal(await page.locator('[role=status]:not(:empty)').count(), 1, 'one message');
    const expected =
      '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n' +
      record('', '10110', kTyre) +
      record('', '11111', kAllYes) +
      record('', '00000', kAllClear);
    assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'), 'the download holds every one');
    await page.reload();
    await web.settled(page);
    await web.recordsSettled(page);
    assert.equal(await count(page), '記録 1 件', 'a reload finds what the count said');
    assert.equal(await message.textContent(), '');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('deleting after a record could not be stored drops it too: the next one is the only one held', async () => {
    const { page, context, errors } = await openRecordingPage(fullAfterOneRecord);
    await evaluate(page, '10110');
    await evaluate(page, '11111');
    const message = page.locator('#records-message');
    assert.equal(await message.textContent(), notKept(1));
    page.once('dialog', (dialog) => dialog.accept());
    await page.click('#delete-records');
    await web.waitFor(page, () => document.getElementById('records-message').textContent === '');
    assert.equal(await count(page), '記録 0 件');
    assert.ok(await page.locator('#download-records').isDisabled(), 'nothing left to download');
    await evaluate(page, '00000');
    assert.equal(await message.textContent(), notKept(1), 'the one deleted does not come back');
    assert.deepEqual((await download(page)).bytes, Buffer.from(kHead + record('', '00000', kAllClear), 'utf8'));
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A phone held sideways in a browser tab: the records fold away behind
  // their count, and open by themselves to show that a record was not kept.
  test('a record that cannot be stored opens the folded records to say so', async () => {
    const { page, context, errors } = await openRecordingPage(
      () => {
        IDBFactory.prototype.open = () => {
          throw new DOMException('denied', 'SecurityError');
        };
      },
      { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
    );
    const message = page.locator('#records-message');
    assert.equal(await page.evaluate(() => document.querySelector('main').classList.contains('compact')), true);
    assert.equal(await message.isVisible(), false, 'folded away until something is lost');
    await evaluate(page, '10110');
    await web.waitFor(page, () => document.getElementById('records-message').checkVisibility());
    assert.equal(await message.textContent(), notKept(1));
    assert.equal(await page.locator('#records-fold').getAttribute('aria-expanded'), 'true');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("two pages open at once, recording by turns, keep every record and count each other's", async () => {
    const first = await openRecordingPage();
    const { context } = first;
    const second = await recordingPageIn(context);
    const counted = (page, n) =>
      web.waitFor(page, (text) => document.getElementById('record-count').textContent === text, `記録 ${n} 件`);
    await evaluate(first.page, '10110');
    await counted(second.page, 1);
    await evaluate(second.page, '11111');
    await counted(first.page, 2);
    await evaluate(first.page, '00000');
    await counted(second.page, 3);
    const expected =
      '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n' +
      record('', '10110', kTyre) +
      record('', '11111', kAllYes) +
      record('', '00000', kAllClear);
    for (const { page } of [first, second]) {
      assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'));
    }
    await second.page.reload();
    await web.settled(second.page);
    await web.recordsSettled(second.page);
    assert.equal(await count(second.page), '記録 3 件');
    // Deleted in one, gone from the other's count.
    first.page.once('dialog', (dialog) => dialog.accept());
    await first.page.click('#delete-records');
    await counted(second.page, 0);
    assert.deepEqual([...first.errors, ...second.errors], []);
    await context.close();
  });

  test('two pages reaching their advice at the same moment keep both records, every time', async () => {
    const first = await openRecordingPage();
    const second = await recordingPageIn(first.context);
    const pages = [first.page, second.page];
    const kRounds = 5;
    for (let round = 0; round < kRounds; ++round) {
      // Both at the last question; its answer given in both at once.
      await Promise.all(pages.map((page) => web.step(page, '21\r0\r1\r1\r')));
      await Promise.all(pages.map((page) => page.keyboard.press('0')));
      await Promise.all(pages.map((page) => web.settled(page)));
      await Promise.all(pages.map((page) => web.step(page, 'm')));
    }
    for (const page of pages) {
      await web.waitFor(
        page,
        (text) => document.getElementById('record-count').textContent === text,
        `記録 ${2 * kRounds} 件`,
      );
    }
    assert.equal((await web.storedRecords(first.page)).length, 2 * kRounds);
    const expected = kHead + record('', '10110', kTyre).repeat(2 * kRounds);
    assert.deepEqual((await download(second.page)).bytes, Buffer.from(expected, 'utf8'));
    assert.deepEqual([...first.errors, ...second.errors], []);
    await first.context.close();
  });

  // The count is kept beside the records, so that no page counts them one
  // by one; records added or taken away by other means (a build before the
  // count was kept, the browser's tools) are counted as the store holds
  // them all the same.
  test('records added and taken away beside the pages are counted as the store holds them', async () => {
    const first = await openRecordingPage();
    const second = await recordingPageIn(first.context);
    const counted = (page, n) =>
      web.waitFor(page, (text) => document.getElementById('record-count').textContent === text, `記録 ${n} 件`);
    const beside = (page, change) =>
      page.evaluate(
        ([what, stamp, advice]) =>
          new Promise((resolve, reject) => {
            const opened = indexedDB.open('mceval');
            opened.onsuccess = () => {
              const transaction = opened.result.transaction('records', 'readwrite');
              const records = transaction.objectStore('records');
              if (what === 'clear') records.clear();
              else for (let i = 0; i < 2; ++i) records.add({ recorded_at: stamp, note: '', code: '10110', advice });
              transaction.oncomplete = () => {
                opened.result.close();
                resolve();
              };
              transaction.onabort = () => reject(transaction.error);
            };
          }),
        [change, kStamp, kTyre],
      );
    await evaluate(first.page, '10110');
    await counted(second.page, 1);
    await beside(first.page, 'add');
    await evaluate(second.page, '11111');
    assert.equal(await count(second.page), '記録 4 件');
    await counted(first.page, 4);
    await beside(first.page, 'clear');
    await evaluate(first.page, '00000');
    assert.equal(await count(first.page), '記録 1 件');
    await counted(second.page, 1);
    await second.page.reload();
    await web.settled(second.page);
    await web.recordsSettled(second.page);
    assert.equal(await count(second.page), '記録 1 件');
    assert.equal((await web.storedRecords(second.page)).length, 1);
    assert.deepEqual([...first.errors, ...second.errors], []);
    await first.context.close();
  });

  // The store as the build before the count was kept made it: opened and
  // counted, and its records kept, by this one.
  test('the store of the build before the count was kept is taken on as it stands', async () => {
    const context = await browser.newContext({ timezoneId: 'Asia/Tokyo', acceptDownloads: true });
    const before = await context.newPage();
    const directory = mkdtempSync(join(tmpdir(), 'mceval-store-'));
    const blank = join(directory, 'blank.html');
    writeFileSync(blank, '<!DOCTYPE html><title>blank</title>');
    // Another page of the same origin (file:), its own script none of the page's.
    await before.goto(pathToFileURL(blank).href);
    await before.evaluate(
      ([stamp, advice]) =>
        new Promise((resolve, reject) => {
          const opened = indexedDB.open('mceval', 1);
          opened.onupgradeneeded = () => {
            const db = opened.result;
            const records = db.createObjectStore('records', { autoIncrement: true });
            db.createObjectStore('unreadable', { autoIncrement: true });
            db.createObjectStore('moves');
            for (let i = 0; i < 3; ++i) records.add({ recorded_at: stamp, note: 'R1', code: '10110', advice });
          };
          opened.onsuccess = () => {
            opened.result.close();
            resolve();
          };
          opened.onerror = () => reject(opened.error);
        }),
      [kStamp, kTyre],
    );
    await before.close();
    rmSync(directory, { recursive: true, force: true });
    const { page, errors } = await recordingPageIn(context);
    assert.equal(await count(page), '記録 3 件');
    await evaluate(page, '11111');
    assert.equal(await count(page), '記録 4 件');
    const expected = kHead + record('R1', '10110', kTyre).repeat(3) + record('', '11111', kAllYes);
    assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'));
    assert.deepEqual(errors, []);
    await context.close();
  });

  // The list in localStorage that earlier pages kept moves to the store at
  // the first load; a page closed while it moves leaves the list where it
  // was, and the next page moves it, once.
  test('records an earlier page kept as a list move over once; a page closed during the move loses none', async () => {
    const kept = [
      { recorded_at: kStamp, note: 'R1', code: '10110', advice: kTyre },
      { recorded_at: kStamp, note: 'R1', code: '11111', advice: kAllYes },
      { recorded_at: kStamp, note: '', code: '00000', advice: kAllClear },
    ];
    const context = await browser.newContext({ timezoneId: 'Asia/Tokyo', acceptDownloads: true });
    const closing = await context.newPage();
    await closing.addInitScript((list) => {
      localStorage.setItem('mceval-records', JSON.stringify(list));
      // The move's transaction kept open, as a slow disk keeps it, until
      // the page is closed.
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function heldPut(...args) {
        const request = put.apply(this, args);
        const keepOpen = () => {
          this.count().onsuccess = keepOpen;
        };
        keepOpen();
        window.moveHeld = true;
        return request;
      };
    }, kept);
    await closing.goto(pathToFileURL(web.fastPage).href);
    await web.waitFor(closing, () => window.moveHeld === true);
    await closing.close();

    // The list where the closed page left it. A page's own writes to the
    // storage reach the next page only after a while (on a busy machine
    // after it has loaded), which a list an earlier build kept long ago
    // never waits for: put in place as the next page loads, where it is
    // not there yet, and only for its first load.
    await context.addInitScript((list) => {
      if (sessionStorage.getItem('list-left') !== null) return;
      sessionStorage.setItem('list-left', '1');
      if (localStorage.getItem('mceval-records') === null) localStorage.setItem('mceval-records', JSON.stringify(list));
    }, kept);
    const { page, errors } = await recordingPageIn(context);
    assert.equal(await count(page), '記録 3 件');
    assert.equal(
      await page.evaluate(() => localStorage.getItem('mceval-records')),
      null,
      'the list removed once moved',
    );
    const expected =
      kHead + record('R1', '10110', kTyre) + record('R1', '11111', kAllYes) + record('', '00000', kAllClear);
    assert.deepEqual((await download(page)).bytes, Buffer.from(expected, 'utf8'));
    await page.reload();
    await web.settled(page);
    await web.recordsSettled(page);
    assert.equal(await count(page), '記録 3 件', 'moved once');
    assert.deepEqual(errors, []);
    await context.close();
  });

  // What the store holds but cannot be read as records: never written
  // over, said, downloadable as it stands, and thrown away only when asked.
  const kUnreadableMessage =
    '保存された内容の一部を記録として読めませんでした。そのまま残してあり、「読めない内容」でダウンロードできます。新しい記録は別に保存されます。';
  const kGood = { recorded_at: kStamp, note: 'R1', code: '10110', advice: kTyre };
  const kBrokenList = `[${JSON.stringify(kGood)},{"recorded_at":"2026-12-20T14:`;
  const kUnreadable = [
    ['a list cut short', kBrokenList, 0, kBrokenList],
    [
      'entries of the list that are no records',
      JSON.stringify([kGood, { note: 'no time' }, 'text']),
      1,
      `${JSON.stringify({ note: 'no time' })}\n"text"`,
    ],
  ];
  for (const [what, text, moved, raw] of kUnreadable) {
    test(`kept records that cannot be read (${what}): said, kept apart from new ones, downloadable as they are`, async () => {
      const { page, context, errors } = await openRecordingPage(
        (kept) => {
          if (sessionStorage.getItem('opened') === null) localStorage.setItem('mceval-records', kept);
          sessionStorage.setItem('opened', '1');
        },
        {},
        text,
      );
      const message = page.locator('#records-message');
      assert.equal(await message.textContent(), kUnreadableMessage, 'said before any evaluation');
      assert.equal(await count(page), `記録 ${moved} 件`);
      await evaluate(page, '11111');
      assert.equal(await count(page), `記録 ${moved + 1} 件`, 'a new record is kept, apart');
      assert.equal(
        await page.evaluate(() => localStorage.getItem('mceval-records')),
        moved === 0 ? text : null,
        'what cannot be read stands as it was',
      );
      const [file] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: '読めない内容', exact: true }).click(),
      ]);
      assert.equal(file.suggestedFilename(), 'mceval-unreadable-20261220.txt');
      assert.equal(readFileSync(await file.path(), 'utf8'), raw);
      await page.reload();
      await web.settled(page);
      await web.recordsSettled(page);
      assert.equal(await message.textContent(), kUnreadableMessage, 'still there after a reload');
      assert.equal(await count(page), `記録 ${moved + 1} 件`);
      page.once('dialog', (dialog) => dialog.accept());
      await page.getByRole('button', { name: '読めない内容を捨てる' }).click();
      await web.waitFor(page, () => document.getElementById('records-message').textContent === '');
      assert.equal(await page.locator('#records-unreadable').isVisible(), false);
      assert.equal(await page.evaluate(() => localStorage.getItem('mceval-records')), null);
      assert.equal(await count(page), `記録 ${moved + 1} 件`, 'the records stay');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // The browser's calls, stood in for: whether storage is kept already,
  // the request to keep it, and the share sheet.
  function standIns(persisted) {
    window.persistAsked = 0;
    Object.defineProperty(navigator, 'storage', {
      configurable: true,
      value: {
        persisted: async () => persisted,
        persist: async () => {
          window.persistAsked += 1;
          return true;
        },
      },
    });
    window.shared = [];
    navigator.canShare = (data) =>
      Array.isArray(data?.files) && data.files.every((file) => file instanceof File && file.type === 'text/csv');
    navigator.share = async (data) => {
      const files = await Promise.all(
        data.files.map(async (file) => ({
          name: file.name,
          type: file.type,
          bytes: [...new Uint8Array(await file.arrayBuffer())],
        })),
      );
      window.shared.push(files);
    };
  }

  for (const persisted of [false, true]) {
    test(`storage ${persisted ? 'kept already' : 'not yet kept'}: ${persisted ? 'never asked again' : 'asked to be kept at the first record, once'}; the records shared as their CSV file`, async () => {
      const { page, context, errors } = await openRecordingPage(standIns, {}, persisted);
      const shareButton = page.getByRole('button', { name: '記録を共有' });
      assert.ok(await shareButton.isVisible(), 'offered where files can be shared');
      assert.ok(await shareButton.isDisabled(), 'nothing to share yet');
      assert.equal(await page.evaluate(() => window.persistAsked), 0, 'not asked before a record is kept');
      await evaluate(page, '10110');
      await web.waitFor(page, (n) => window.persistAsked === n, persisted ? 0 : 1);
      await evaluate(page, '11111');
      assert.equal(await page.evaluate(() => window.persistAsked), persisted ? 0 : 1);
      await shareButton.click();
      await web.waitFor(page, () => window.shared.length === 1);
      const [files] = await page.evaluate(() => window.shared);
      const downloaded = await download(page);
      assert.deepEqual(
        files.map(({ name, type }) => [name, type]),
        [['mceval-records-20261220.csv', 'text/csv']],
      );
      assert.deepEqual(Buffer.from(files[0].bytes), downloaded.bytes, 'the same file as the download');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // A private window, or a browser that keeps the site's storage only
  // while it has room: said once the first record is kept, and not again
  // on a later visit while the storage lasts.
  test('storage the browser will not keep: said once, after the first record', async () => {
    const { page, context, errors } = await openRecordingPage(() => {
      StorageManager.prototype.persisted = async () => false;
      StorageManager.prototype.persist = async () => false;
    });
    const message = page.locator('#records-message');
    const kMayBeCleared =
      'このブラウザは記録を消すことがあります（プライベートウィンドウでは閉じると消えます）。残すには「ダウンロード」で保存してください。';
    assert.equal(await message.textContent(), '');
    await evaluate(page, '10110');
    // Said once the browser has answered, which the count does not wait for.
    await web.waitFor(page, (text) => document.getElementById('records-message').textContent === text, kMayBeCleared);
    assert.equal(await page.locator('[role=status]:not(:empty)').count(), 1, 'said once');
    await evaluate(page, '11111');
    assert.equal(await message.textContent(), kMayBeCleared, 'it stays while the page is open');
    await page.reload();
    await web.settled(page);
    await evaluate(page, '00000');
    assert.equal(await count(page), '記録 3 件');
    assert.equal(await message.textContent(), '', 'not said again');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('where the browser cannot share files, no share control', async () => {
    const { page, context } = await openRecordingPage(() => {
      navigator.canShare = () => false;
      navigator.share = async () => {};
    });
    assert.equal(await page.locator('#share-records').isVisible(), false);
    await context.close();
  });

  // A phone in landscape and a tablet in portrait, as the page's own layout tests have them.
  test('the record controls fit a phone and a tablet, and are named for assistive technology', async () => {
    const { page, context } = await openRecordingPage();
    for (const [width, height] of [
      [844, 390],
      [768, 1024],
    ]) {
      await page.setViewportSize({ width, height });
      await web.waitFor(
        page,
        ([w, h]) => {
          const records = document.getElementById('records').getBoundingClientRect();
          const controls = document.getElementById('controls').getBoundingClientRect();
          const box = document.getElementById('terminal').getBoundingClientRect();
          // The controls stand below the terminal or, held sideways, beside it.
          return (
            window.innerWidth === w &&
            records.left >= 0 &&
            records.right <= w &&
            controls.bottom <= h &&
            (box.bottom <= controls.top || box.right <= controls.left)
          );
        },
        [width, height],
      );
      assert.deepEqual(
        await page.evaluate(() => [window.mcevalProbe.terminal.cols, window.mcevalProbe.terminal.rows]),
        [80, 25],
      );
    }
    await evaluate(page, '10110');
    const tree = await page.locator('#records').ariaSnapshot();
    for (const line of [
      '- group "記録"',
      '- textbox "メモ"',
      '記録 1 件',
      '- button "記録をダウンロード"',
      '- button "記録を削除"',
    ]) {
      assert.ok(tree.includes(line), `${line} in\n${tree}`);
    }
    await context.close();
  });

  test('a note edited by touch is left on Enter without opening the soft keyboard for the terminal', async () => {
    const { page, context } = await openRecordingPage(null, { hasTouch: true });
    await page.tap('#note');
    await page.keyboard.type('R2');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    assert.equal(await page.evaluate(() => localStorage.getItem('mceval-note')), 'R2');
    for (const key of ['2', '1', '\r', '0', '\r', '1', '\r', '1', '\r', '0']) await web.keyButton(page, key).tap();
    await web.settled(page);
    await web.recordsSettled(page);
    assert.equal(await count(page), '記録 1 件');
    assert.equal((await web.storedRecords(page))[0].note, 'R2');
    await context.close();
  });
});
