// The page's records: every evaluation that reaches its advice, with the
// note given for it, kept in the browser's storage; counted among the
// controls, downloaded as one CSV file (the terminal version's, its lines
// made by the program: record_lines.js), handed to the system's share sheet
// where the browser can share files, deleted after asking once.
//
// No record is lost without a word. Each record is written at once, after
// reading the stored list again, so that pages open at the same time (tabs,
// windows, the installed app) add to one list, and each page's count follows
// the others' (the storage event). A record that cannot be written (storage
// full, or not allowed) stays in the page, is said to be there only until
// the page is closed, is written again with the next record, and is in the
// download; the count is of the records a reload finds.
import { isRecord, localDate, localFields, stampFields } from './csv.js';
import { probe } from './probe.js';
import { withLines } from './record_lines.js';

const kRecordsKey = 'mceval-records';
const kNoteKey = 'mceval-note';
const kCannotKeep = 'この環境では記録を保存できません。評価はこのまま続けられます。';
const kAskDelete = '保存された記録をすべて削除しますか？';
const notKept = (count) =>
  `記録 ${count} 件を保存できませんでした。このページを閉じると消えるため、「ダウンロード」で保存してください。`;

const noteField = document.getElementById('note');
const countElement = document.getElementById('record-count');
const downloadButton = document.getElementById('download-records');
const shareButton = document.getElementById('share-records');
const deleteButton = document.getElementById('delete-records');
const messageElement = document.getElementById('records-message');
const fold = document.getElementById('records-fold');
const main = document.querySelector('main');

// The clock, which the tests may set, and whether storage failed.
const state = probe.records;
// The records as last read from storage, and those of this page that could
// not be written there.
let stored = [];
let unsaved = [];
let askedToKeep = false;

// Storage that cannot be read, or that cannot keep the note, is said once.
function tellOnce() {
  state.told = true;
}

function read(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    tellOnce();
    return null;
  }
}

// Whether the value was written.
function write(key, value) {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function keepNote() {
  if (!write(kNoteKey, noteField.value)) {
    tellOnce();
    show();
  }
}

// The stored list as it is now, or null where storage cannot be read.
function readStored() {
  let text;
  try {
    text = window.localStorage.getItem(kRecordsKey);
  } catch {
    tellOnce();
    return null;
  }
  // What this page and the ones before it kept; anything else there
  // (another program's, a hand-edited one) is left out.
  try {
    const list = JSON.parse(text ?? '[]');
    return Array.isArray(list) ? list.filter(isRecord) : [];
  } catch {
    return [];
  }
}

const allRecords = () => [...stored, ...unsaved];

function message() {
  if (unsaved.length > 0) return notKept(unsaved.length);
  return state.told ? kCannotKeep : '';
}

// Where the records stand folded away (a narrow column beside the
// terminal), the fold opens and shows them.
function openFold(open) {
  main.classList.toggle('records-open', open);
  fold.setAttribute('aria-expanded', String(open));
}

function show() {
  countElement.textContent = `記録 ${stored.length} 件`;
  fold.textContent = countElement.textContent;
  const none = allRecords().length === 0;
  downloadButton.disabled = none;
  shareButton.disabled = none;
  deleteButton.disabled = none;
  const text = message();
  if (messageElement.textContent === text) return;
  messageElement.textContent = text;
  // A record that could not be written is said at once, also where the
  // records are folded away.
  if (unsaved.length > 0) openFold(true);
}

// The browser may clear a site's storage when the device runs short of
// space, unless asked to keep it: asked once the first record is kept, and
// not again where it keeps it already.
function askToKeep() {
  if (askedToKeep) return;
  askedToKeep = true;
  try {
    const storage = navigator.storage;
    if (typeof storage?.persist !== 'function') return;
    const already = typeof storage.persisted === 'function' ? storage.persisted() : Promise.resolve(false);
    already.then((kept) => kept || storage.persist()).catch(() => {});
  } catch {
    // A frame without storage of its own: nothing to keep.
  }
}

// An evaluation that reached its advice: its code ("10110") and the
// advice's first line, kept with the note as typed and the time now.
export function addRecord(code, advice) {
  const time = localFields(state.now());
  const note = noteField.value;
  withLines((lines) => {
    unsaved.push({ recorded_at: lines.stamp(time), note, code, advice });
    const now = readStored();
    if (now !== null) {
      stored = now;
      const all = allRecords();
      if (write(kRecordsKey, JSON.stringify(all))) {
        stored = all;
        unsaved = [];
        askToKeep();
      }
    }
    show();
  });
}

// Another page changed the records.
function follow(event) {
  if (event.key !== kRecordsKey && event.key !== null) return;
  stored = readStored() ?? stored;
  show();
}

const fileName = () => `mceval-records-${localDate(state.now())}.csv`;
// The file's bytes: the program's head and a line for each record.
const csvBytes = (lines) => [
  lines.head(),
  ...allRecords().map((r) => lines.line(stampFields(r.recorded_at), r.note, r.code, r.advice)),
];
const csvFile = (parts) => new File(parts, fileName(), { type: 'text/csv' });

// The file of the records the page holds (stored, and any it could not
// store), as the parts of its bytes, handed to use: what the view of the
// records reads (records_view.js).
export function withKeptFile(use) {
  withLines((lines) => use(csvBytes(lines)));
}

function download() {
  withLines((lines) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(csvBytes(lines), { type: 'text/csv;charset=utf-8' }));
    link.download = fileName();
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  });
}

// Whether the browser shares a file of this kind, asked of an empty one.
function canShareFiles() {
  try {
    return typeof navigator.share === 'function' && navigator.canShare?.({ files: [csvFile([])] }) === true;
  } catch {
    return false;
  }
}

// A closed share sheet, or a refusal, leaves the records as they are.
function share() {
  withLines((lines) => {
    try {
      navigator.share({ files: [csvFile(csvBytes(lines))], title: fileName() }).catch(() => {});
    } catch {
      // Refused at once (no user activation): the download is still there.
    }
  });
}

function erase() {
  if (!window.confirm(kAskDelete)) return;
  unsaved = [];
  write(kRecordsKey, null);
  // What a reload would find, should the storage refuse even that.
  stored = readStored() ?? [];
  show();
}

// What was kept, shown before the page is arranged and first drawn: the
// count, the note and the share control take their room in the controls
// from the start.
export function showKept() {
  noteField.value = read(kNoteKey) ?? '';
  stored = readStored() ?? [];
  shareButton.hidden = !canShareFiles();
  show();
}

// The note is kept until changed; the terminal has the focus back once it
// is entered (Enter, Escape, or leaving the field). After a touch the field
// is only left, since focusing the terminal would open the soft keyboard
// that the touch keys are there to spare.
export function attachRecords(focusTerminal, keepFocus) {
  let editedByTouch = false;
  noteField.addEventListener('pointerdown', (event) => {
    editedByTouch = event.pointerType === 'touch' || event.pointerType === 'pen';
  });
  noteField.addEventListener('change', keepNote);
  noteField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === 'Escape') {
      event.preventDefault();
      keepNote();
      if (editedByTouch) noteField.blur();
      else focusTerminal();
    }
  });
  window.addEventListener('storage', follow);
  keepFocus(fold, () => openFold(!main.classList.contains('records-open')));
  keepFocus(downloadButton, download);
  keepFocus(shareButton, share);
  keepFocus(deleteButton, erase);
}
