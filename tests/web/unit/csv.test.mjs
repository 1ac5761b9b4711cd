// What the page works out of a record itself: the local time's fields with
// their offset in the time zones that make it hard (half and three-quarter
// hours, summer time on either side of the equator), each zone in a Node.js
// of its own (TZ); a kept time stamp read back into them; what counts as a
// kept record. The program makes the stamp and the lines from them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { isRecord, stampFields } from '../../../web/page/csv.js';

const csvModule = new URL('../../../web/page/csv.js', import.meta.url).href;
// The constants it is built with, as in this Node.js (make unit-web).
const standIn = new URL('./shared_stand_in.mjs', import.meta.url).href;

function localTimesIn(zone, moments) {
  const script = `const { localFields, localDate } = await import(${JSON.stringify(csvModule)});
    const moments = ${JSON.stringify(moments)};
    console.log(JSON.stringify(moments.map((m) => [localFields(new Date(m)), localDate(new Date(m))])));`;
  const out = execFileSync(process.execPath, ['--import', standIn, '--input-type=module', '-e', script], {
    env: { ...process.env, TZ: zone },
    encoding: 'utf8',
  });
  return JSON.parse(out);
}

describe('local time with its offset', () => {
  const january = Date.UTC(2026, 0, 15, 12, 0, 5);
  const july = Date.UTC(2026, 6, 15, 12, 0, 5);
  const cases = [
    ['UTC', january, '2026-01-15T12:00:05+00:00'],
    ['Asia/Tokyo', Date.UTC(2026, 11, 20, 5, 5, 31), '2026-12-20T14:05:31+09:00'],
    ['Asia/Kolkata', january, '2026-01-15T17:30:05+05:30'],
    ['Asia/Kathmandu', january, '2026-01-15T17:45:05+05:45'],
    ['America/St_Johns', january, '2026-01-15T08:30:05-03:30'],
    ['America/St_Johns', july, '2026-07-15T09:30:05-02:30'],
    ['America/New_York', january, '2026-01-15T07:00:05-05:00'],
    ['America/New_York', july, '2026-07-15T08:00:05-04:00'],
    ['Europe/London', july, '2026-07-15T13:00:05+01:00'],
    ['Australia/Adelaide', january, '2026-01-15T22:30:05+10:30'],
    ['Australia/Adelaide', july, '2026-07-15T21:30:05+09:30'],
    ['Pacific/Chatham', january, '2026-01-16T01:45:05+13:45'],
    // The date moves with the zone: the file's name takes the local one.
    ['Pacific/Honolulu', Date.UTC(2026, 0, 1, 5, 0, 0), '2025-12-31T19:00:00-10:00'],
  ];
  for (const [zone, moment, expected] of cases) {
    test(`${zone}: ${expected}`, () => {
      const [[fields, date]] = localTimesIn(zone, [moment]);
      assert.deepEqual(fields, stampFields(expected));
      assert.equal(date, expected.slice(0, 10).replaceAll('-', ''));
    });
  }
});

describe('a kept time stamp', () => {
  test('read back into its fields, the offset east of UTC in minutes', () => {
    const fields = { year: 2026, month: 7, day: 1, hour: 23, minute: 59, second: 59 };
    assert.deepEqual(stampFields('2026-07-01T23:59:59-03:30'), { ...fields, offsetMinutes: -210 });
    assert.deepEqual(stampFields('2026-07-01T23:59:59+05:45'), { ...fields, offsetMinutes: 345 });
    assert.deepEqual(stampFields('2026-07-01T23:59:59-00:30'), { ...fields, offsetMinutes: -30 });
    assert.deepEqual(stampFields('2026-07-01T23:59:59+00:00'), { ...fields, offsetMinutes: 0 });
  });
  test('nothing for anything else', () => {
    for (const stamp of ['', '2026-07-01 23:59:59+09:00', '2026-07-01T23:59:59Z', '2026-7-1T23:59:59+09:00', null, 5]) {
      assert.equal(stampFields(stamp), null, String(stamp));
    }
  });
});

describe('a kept record', () => {
  const record = { recorded_at: '2026-12-20T14:05:31+09:00', note: '', code: '10110', advice: 'x' };
  test('as the page keeps it', () => assert.equal(isRecord(record), true));
  const broken = [
    ['not an object', null],
    ['no stamp', { ...record, recorded_at: undefined }],
    ['a note that is no text', { ...record, note: 5 }],
    ['a code of six answers', { ...record, code: '101101' }],
    ['a code of other digits', { ...record, code: '10120' }],
    ['no advice', { ...record, advice: undefined }],
  ];
  for (const [what, kept] of broken) test(`left out: ${what}`, () => assert.equal(isRecord(kept), false));
});
