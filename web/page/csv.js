// The parts of a record the page works out itself: the local time's fields
// and offset, and a kept time stamp read back into them; the program makes
// the stamp and the lines from them (program.js).
import { kQuestionCount, kTimeStampForm } from 'mceval:shared';

// The local time of date, to the second, with its offset in minutes east of
// UTC, in the time zone the browser runs in.

/**
 * @typedef {object} LocalFields
 * @property {number} year
 * @property {number} month 1 to 12
 * @property {number} day
 * @property {number} hour
 * @property {number} minute
 * @property {number} second
 * @property {number} offsetMinutes east of UTC
 */

/**
 * @param {Date} date
 * @returns {LocalFields}
 */
export function localFields(date) {
  return {
    year: date.getFullYear(),
    month: date.getMonth() + 1,
    day: date.getDate(),
    hour: date.getHours(),
    minute: date.getMinutes(),
    second: date.getSeconds(),
    offsetMinutes: -date.getTimezoneOffset(),
  };
}

// A time stamp as records keep it (2026-12-20T14:05:31+09:00), in the form
// the program gives: a digit where the form has 0, a sign where it has +,
// the form's own character elsewhere. Each run of digits and the sign is a
// field, in the form's order.
/** @type {(part: string) => string} */
const patternOf = (part) =>
  part[0] === '0' ? `(\\d{${part.length}})` : part === '+' ? '([+-])' : part.replace(/[\\^$.*+?()[\]{}|/-]/g, '\\$&');
const kStamp = new RegExp(`^${kTimeStampForm.replace(/0+|./g, patternOf)}$`);

// A time stamp read back into its fields; null for anything else.
/**
 * @param {string} stamp
 * @returns {LocalFields | null}
 */
export function stampFields(stamp) {
  const found = kStamp.exec(stamp);
  if (found === null) return null;
  const [year, month, day, hour, minute, second] = found.slice(1, 7).map(Number);
  const offset = Number(found[8]) * 60 + Number(found[9]);
  return { year, month, day, hour, minute, second, offsetMinutes: found[7] === '-' ? -offset : offset };
}

// A record's code: its answers, 1 for yes, in question order.
const kCode = new RegExp(`^[01]{${kQuestionCount}}$`);

/**
 * A record as the page keeps it.
 * @typedef {object} KeptRecord
 * @property {string} recorded_at the time stamp
 * @property {string} note
 * @property {string} code
 * @property {string} advice
 */
// A record as the page keeps it: { recorded_at, note, code, advice }.
// Every kept record is checked before the page's first frame, so the stamp
// is only matched here, not read into its fields: ten times as fast.
/**
 * @param {any} record whatever was kept
 * @returns {record is KeptRecord}
 */
export function isRecord(record) {
  return (
    record !== null &&
    typeof record === 'object' &&
    kStamp.test(record.recorded_at) &&
    typeof record.note === 'string' &&
    kCode.test(record.code) &&
    typeof record.advice === 'string'
  );
}

/** @type {(n: number, width?: number) => string} */
const pad = (n, width = 2) => String(n).padStart(width, '0');

// The local date for the file's name: 20261220.
/** @type {(date: Date) => string} */
export const localDate = (date) => `${pad(date.getFullYear(), 4)}${pad(date.getMonth() + 1)}${pad(date.getDate())}`;
