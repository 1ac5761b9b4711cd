// The records' CSV file, the terminal program's columns and encoding: a BOM,
// the header, one line per record, each ended by CR LF.
const kBom = '\ufeff';
const kHeader = 'recorded_at,note,q1,q2,q3,q4,q5,code,advice';

const pad = (n, width = 2) => String(n).padStart(width, '0');

// Local time with its offset, to the second: 2026-12-20T14:05:31+09:00.
export function localTime(date) {
  const east = -date.getTimezoneOffset();
  const sign = east < 0 ? '-' : '+';
  const offset = Math.abs(east);
  return (
    `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}` +
    `${sign}${pad(Math.floor(offset / 60))}:${pad(offset % 60)}`
  );
}

// The local date for the file's name: 20261220.
export const localDate = (date) => `${pad(date.getFullYear(), 4)}${pad(date.getMonth() + 1)}${pad(date.getDate())}`;

// RFC 4180: quoted, with quotes doubled, where it holds a comma, a quote or
// a line break.
const field = (text) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);

// Control characters would break a line or act on whoever reads the file.
export const cleanNote = (text) => text.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ');

// The file of the records as kept ({ recorded_at, note, code, advice }).
export function csvText(records) {
  const lines = [kHeader];
  for (const r of records) {
    lines.push([r.recorded_at, field(r.note), ...r.code.split(''), r.code, field(r.advice)].join(','));
  }
  return kBom + lines.map((line) => `${line}\r\n`).join('');
}
