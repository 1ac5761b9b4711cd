// The page's records: every evaluation that reaches its advice, with the
// note given for it, kept in the browser's storage; counted among the
// controls, downloaded as one CSV file (csv.js), deleted after asking once.
// Where storage is full or not allowed, the page says so once and the
// evaluation goes on as always.
import { cleanNote, csvText, localDate, localTime } from './csv.js';
import { probe } from './probe.js';

const kRecordsKey = 'mceval-records';
const kNoteKey = 'mceval-note';
const kCannotKeep = 'この環境では記録を保存できません。評価はこのまま続けられます。';
const kAskDelete = '保存された記録をすべて削除しますか？';

const noteField = document.getElementById('note');
const countElement = document.getElementById('record-count');
const downloadButton = document.getElementById('download-records');
const deleteButton = document.getElementById('delete-records');
const messageElement = document.getElementById('records-message');

// The clock, which the tests may set, and whether storage failed.
const state = probe.records;
let kept = [];

function tellOnce() {
  if (state.told) return;
  state.told = true;
  messageElement.textContent = kCannotKeep;
}

function stored(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    tellOnce();
    return null;
  }
}

function store(key, value) {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    tellOnce();
  }
}

function load() {
  try {
    const list = JSON.parse(stored(kRecordsKey) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function show() {
  countElement.textContent = `記録 ${kept.length} 件`;
  downloadButton.disabled = kept.length === 0;
  deleteButton.disabled = kept.length === 0;
}

// An evaluation that reached its advice: its code ("10110") and the
// advice's first line.
export function addRecord(code, advice) {
  kept.push({ recorded_at: localTime(state.now()), note: cleanNote(noteField.value), code, advice });
  store(kRecordsKey, JSON.stringify(kept));
  show();
}

function download() {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([csvText(kept)], { type: 'text/csv;charset=utf-8' }));
  link.download = `mceval-records-${localDate(state.now())}.csv`;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

function erase() {
  if (!window.confirm(kAskDelete)) return;
  kept = [];
  store(kRecordsKey, null);
  show();
}

// What was kept, shown before the page is arranged and first drawn: the
// count and the note take their room in the controls from the start.
export function showKept() {
  noteField.value = stored(kNoteKey) ?? '';
  kept = load();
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
  noteField.addEventListener('change', () => store(kNoteKey, noteField.value));
  noteField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === 'Escape') {
      event.preventDefault();
      store(kNoteKey, noteField.value);
      if (editedByTouch) noteField.blur();
      else focusTerminal();
    }
  });
  keepFocus(downloadButton, download);
  keepFocus(deleteButton, erase);
}
