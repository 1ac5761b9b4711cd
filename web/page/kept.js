// What the page kept from earlier visits and shows among the controls from
// its first frame, before its own script runs: the note, the records'
// count as last known (counted again once the store is open, records.js),
// and whether the share control is there. Each takes its place in the
// controls' layout, which is the same once the page's script has run.
import { elementById } from './elements.js';
import { kOldKey } from './record_store.js';
import { readKept } from './storage.js';

export const kNoteKey = 'mceval-note';
export const kCountKey = 'mceval-record-count';

/** @type {(count: number) => string} */
export const countText = (count) => `記録 ${count} 件`;

// The count the store held when last counted, or the old list's length:
// the width the count takes until the store is counted, so that nothing
// moves when it is. Counted, not parsed, which would hold the first frame
// back.
export function lastCount() {
  const remembered = Number(readKept(kCountKey));
  if (Number.isSafeInteger(remembered) && remembered > 0) return remembered;
  const old = readKept(kOldKey);
  return old === null ? 0 : old.split('"recorded_at"').length - 1;
}

// Whether the browser hands files to the system's share sheet.
export function canShareFiles() {
  if (typeof navigator.share !== 'function' || typeof navigator.canShare !== 'function') return false;
  try {
    return navigator.canShare({ files: [new File([], 'mceval.csv', { type: 'text/csv' })] });
  } catch {
    return false;
  }
}

// Shown before the page is first drawn. The note is set here only, so
// that what is typed into it before the page's script runs stays.
export function showKeptFirst() {
  const note = elementById('note', HTMLInputElement);
  note.value = readKept(kNoteKey) ?? '';
  elementById('share-records', HTMLElement).hidden = !canShareFiles();
  const text = countText(lastCount());
  elementById('record-count', HTMLElement).textContent = text;
  elementById('records-fold', HTMLElement).textContent = text;
}
