// The records' CSV file: the terminal program's columns, RFC 4180 quoting,
// the note's control characters, and the local time with its offset in the
// time zones that make it hard (half and three-quarter hours, summer time
// on either side of the equator). Each zone in a Node.js of its own (TZ).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { cleanNote, csvText } from '../../../web/page/csv.js';

const csvModule = new URL('../../../web/page/csv.js', import.meta.url).href;

function localTimesIn(zone, moments) {
  const script = `const { localTime, localDate } = await import(${JSON.stringify(csvModule)});
    const moments = ${JSON.stringify(moments)};
    console.log(JSON.stringify(moments.map((m) => [localTime(new Date(m)), localDate(new Date(m))])));`;
  const out = execFileSync(process.execPath, ['--input-type=module', '-e', script], {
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
      const [[stamp, date]] = localTimesIn(zone, [moment]);
      assert.equal(stamp, expected);
      assert.equal(date, expected.slice(0, 10).replaceAll('-', ''));
    });
  }
});

describe('the file', () => {
  const record = (note, advice = 'タイヤ') => ({
    recorded_at: '2026-12-20T14:05:31+09:00',
    note,
    code: '10110',
    advice,
  });
  const line = (note, advice = 'タイヤ') => `2026-12-20T14:05:31+09:00,${note},1,0,1,1,0,10110,${advice}\r\n`;
  const kHead = '\ufeffrecorded_at,note,q1,q2,q3,q4,q5,code,advice\r\n';

  test('a BOM, the header and no record', () => assert.equal(csvText([]), kHead));

  const notes = [
    ['a plain note as it is', 'R1 タイヤ', 'R1 タイヤ'],
    ['an empty note', '', ''],
    ['a comma quoted', 'R1, cold', '"R1, cold"'],
    ['a quote with no comma quoted, the quote doubled', 'the "cold" one', '"the ""cold"" one"'],
    ['a line break quoted', 'a\r\nb', '"a\r\nb"'],
    ['a quote at either end', '"x"', '"""x"""'],
  ];
  for (const [what, note, field] of notes) {
    test(what, () => assert.equal(csvText([record(note)]), kHead + line(field)));
  }

  test('an advice with a comma is quoted too', () => {
    assert.equal(csvText([record('', 'a,b')]), kHead + line('', '"a,b"'));
  });

  test('each record a line, in order', () => {
    assert.equal(csvText([record('1'), record('2')]), kHead + line('1') + line('2'));
  });
});

describe('the note', () => {
  test('control characters become spaces, everything else stays', () => {
    assert.equal(cleanNote('a\tb\nc\x1b[31md\x7fe\x85f\u00a0g ｱ操'), 'a b c [31md e f\u00a0g ｱ操');
  });
});
