// The page's records: every evaluation that reaches its advice, with the
// note given for it, kept in the browser's storage (record_store.js);
// counted among the controls, downloaded as one CSV file (the terminal
// version's, its lines made by the program: program.js), handed to the
// system's share sheet where the browser can share files, deleted after
// asking once.
//
// No record is lost without a word. The count is what the store holds, and
// follows what other pages of the site add or delete (a message to them
// once a change has committed). A record that cannot be stored (storage
// full, refused, or not there) stays in the page, is said to be there only
// until the page is closed, is tried again with the next record, and is in
// the download. What the store holds but cannot be read as records is left
// as it is, said, and offered for download as it stands, until the user
// throws it away.
import { isRecord, localDate, localFields, stampFields } from './csv.js';
import { elementById } from './elements.js';
import { byTouch } from './focus.js';
import { foldOpen, openFold } from './fold.js';
import * as store from './record_store.js';
import { withLines } from './program.js';
import { canShareFiles, countText, kCountKey, kNoteKey, lastCount } from './kept.js';
import { keep as write, readKept as read } from './storage.js';

/** @typedef {import('./csv.js').KeptRecord} KeptRecord */
const kToldKey = 'mceval-told-may-be-cleared';
const kChannel = 'mceval-records';
const kCannotKeep = 'この環境では記録を保存できません。評価はこのまま続けられます。';
const kMayBeCleared =
  'このブラウザは記録を消すことがあります（プライベートウィンドウでは閉じると消えます）。残すには「ダウンロード」で保存してください。';
const kUnreadable =
  '保存された内容の一部を記録として読めませんでした。そのまま残してあり、「読めない内容」でダウンロードできます。新しい記録は別に保存されます。';
const kAskDelete = '保存された記録をすべて削除しますか？';
const kAskDiscard = '記録として読めなかった内容を捨てますか？';
/** @type {(count: number) => string} */
const notKept = (count) =>
  `記録 ${count} 件を保存できませんでした。このページを閉じると消えるため、「ダウンロード」で保存してください。`;

const noteField = elementById('note', HTMLInputElement);
const countElement = elementById('record-count', HTMLElement);
const downloadButton = elementById('download-records', HTMLButtonElement);
const shareButton = elementById('share-records', HTMLButtonElement);
const deleteButton = elementById('delete-records', HTMLButtonElement);
const messageElement = elementById('records-message', HTMLElement);
const unreadableControls = elementById('records-unreadable', HTMLElement);
const fold = elementById('records-fold', HTMLElement);

// The clock; whether the store is known (ready), and how many records are
// on their way to it (pending). The tests read them (probe.js).
const state = { now: () => new Date(), ready: false, pending: 0 };
export const recordsState = state;
// A clock of the tests' own, for the records' times and the files' names.
/** @param {() => Date} clock */
export function setClock(clock) {
  state.now = clock;
}
// The store once open, null where there is none; the count it holds; the
// records of this page it could not take.
/** @type {Promise<void> | null} */
let storeReady = null;
/** @type {IDBDatabase | null} */
let db = null;
let count = 0;
/** @type {KeptRecord[]} */
let unsaved = [];
let refused = false;
let mayBeCleared = false;
// What could not be read: the old list's text where it is no list, and
// how many unreadable entries the store holds.
/** @type {string | null} */
let oldText = null;
let unreadableCount = 0;
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(kChannel) : null;

// A note that cannot be kept (localStorage refused where the records'
// store is not) is typed again after a reload; it loses no record.
function keepNote() {
  write(kNoteKey, noteField.value);
}

function message() {
  if (unsaved.length > 0) return notKept(unsaved.length);
  if (refused) return kCannotKeep;
  if (oldText !== null || unreadableCount > 0) return kUnreadable;
  return mayBeCleared ? kMayBeCleared : '';
}

// Text set only where it changes: a text node replaced is a change for
// whatever reads the page (a screen reader, the tests).
/**
 * @param {HTMLElement} element
 * @param {string} text
 */
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function show() {
  setText(countElement, countText(count));
  setText(fold, countElement.textContent);
  // Until the store is counted, the count holds its place unseen.
  countElement.toggleAttribute('data-counting', !state.ready);
  fold.toggleAttribute('data-counting', !state.ready);
  const none = count + unsaved.length === 0;
  downloadButton.disabled = none;
  shareButton.disabled = none;
  deleteButton.disabled = none;
  unreadableControls.hidden = oldText === null && unreadableCount === 0;
  const text = message();
  if (messageElement.textContent === text) return;
  setText(messageElement, text);
  // A record that could not be stored is said at once, also where the
  // records are folded away.
  if (unsaved.length > 0) openFold(true);
}

async function recount() {
  if (db === null) return;
  try {
    [count, unreadableCount] = await Promise.all([store.countRecords(db), store.countUnreadable(db)]);
  } catch {
    // The store went away (its data cleared): the count stands.
  }
  write(kCountKey, String(count));
  show();
}

function changed() {
  channel?.postMessage('changed');
  return recount();
}

// The old list moved into the store; left where it is if it is no list or
// the move fails, and said then.
const kMoveTries = 3;
const kMoveRetryMs = 100;

async function moveOld() {
  const text = read(store.kOldKey);
  if (text === null) return;
  let list = null;
  try {
    list = JSON.parse(text);
  } catch {
    // Not JSON: kept as it stands.
  }
  if (!Array.isArray(list)) {
    oldText = text;
    return;
  }
  // A move can be aborted by what else holds the store at that moment (a
  // page just closed whose transaction is still being taken down): it is
  // tried again a few times, while the store is open, before the list is
  // kept apart as it stands.
  let moved = false;
  for (let tries = 0; tries < kMoveTries && !moved && db !== null; tries += 1) {
    try {
      await store.moveOld(db, list);
      moved = true;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, kMoveRetryMs));
    }
  }
  if (!moved) {
    oldText = text;
    return;
  }
  write(store.kOldKey, null);
  channel?.postMessage('changed');
}

// The browser may clear a site's storage when the device runs short of
// space, and a private window clears it when closed, unless asked to keep
// it: asked once the first record is kept (asking may put a question to
// the user, which a page just opened should not), and not again where it
// keeps it already. Where it will not keep it, that is said, once for as
// long as the storage lasts: a private window's next one says it again.
let askedToKeep = false;
async function askToKeep() {
  if (askedToKeep) return;
  askedToKeep = true;
  const storage = navigator.storage;
  if (typeof storage?.persist !== 'function') return;
  const kept = (typeof storage.persisted === 'function' && (await storage.persisted())) || (await storage.persist());
  if (!kept && read(kToldKey) === null) {
    write(kToldKey, '1');
    mayBeCleared = true;
  }
}

async function openStore() {
  try {
    db = await store.openStore();
  } catch {
    refused = true;
    return;
  }
  db.onclose = () => {
    db = null;
    refused = true;
    show();
  };
  await moveOld();
  await recount();
}

// Stores the records waiting with record, in one transaction.
/** @param {KeptRecord} record */
async function keep(record) {
  await storeReady;
  const batch = [...unsaved, record];
  unsaved = [];
  try {
    if (db === null) throw new DOMException('no store', 'InvalidStateError');
    while (batch.length > 0) {
      count = await store.addRecord(db, batch[0]);
      batch.shift();
    }
  } catch {
    unsaved = [...batch, ...unsaved];
  }
  channel?.postMessage('changed');
  write(kCountKey, String(count));
  state.pending -= 1;
  show();
  // Not waited for: a browser may put the question to the user (Firefox
  // does), and the count must not wait for the answer.
  if (unsaved.length === 0) {
    askToKeep()
      .then(show)
      .catch(() => {});
  }
}

// An evaluation that reached its advice: its code ("10110") and the
// advice's first line, kept with the note as typed and the time now.
/**
 * @param {string} code
 * @param {string} advice
 */
export function addRecord(code, advice) {
  const time = localFields(state.now());
  const note = noteField.value;
  state.pending += 1;
  withLines((lines) => keep({ recorded_at: lines.stamp(time), note, code, advice }));
}

// Every record the page holds: the store's, in the order added, and those
// it could not store.
/** @returns {Promise<KeptRecord[]>} */
async function heldRecords() {
  /** @type {KeptRecord[]} */
  let kept = [];
  if (db !== null) {
    try {
      kept = (await store.allRecords(db)).filter(isRecord);
    } catch {
      // Gone since: what this page holds is still there.
    }
  }
  return [...kept, ...unsaved];
}

// A held record's time: each was made with a stamp (addRecord) or found
// to have one (isRecord).
/**
 * @param {KeptRecord} record
 * @returns {import('./csv.js').LocalFields}
 */
function timeOf(record) {
  const time = stampFields(record.recorded_at);
  if (time === null) throw new Error(`Not a time stamp: ${record.recorded_at}`);
  return time;
}

const fileName = () => `mceval-records-${localDate(state.now())}.csv`;
// The file's bytes: the program's head and a line for each record.
/** @type {(lines: import('./program.js').Lines, records: KeptRecord[]) => Uint8Array<ArrayBuffer>[]} */
const csvBytes = (lines, records) => [
  lines.head(),
  ...records.map((r) => lines.line(timeOf(r), r.note, r.code, r.advice)),
];
/** @type {(parts: BlobPart[]) => File} */
const csvFile = (parts) => new File(parts, fileName(), { type: 'text/csv' });

// The file of the records the page holds, as the parts of its bytes,
// handed to use.
/** @param {(parts: Uint8Array<ArrayBuffer>[]) => void} use */
function withKeptFile(use) {
  heldRecords().then((records) => withLines((lines) => use(csvBytes(lines, records))));
}

// The records the page holds as record files of at most size records each
// (at least one, the head alone where there are none), each as the parts
// of its bytes, made one at a time with a pause() between them, so that
// however many there are no task makes them all: what the view of the
// records reads (records_view.js).
/**
 * @param {number} size
 * @param {() => Promise<unknown>} pause
 * @returns {Promise<Uint8Array<ArrayBuffer>[][]>}
 */
export async function keptFiles(size, pause) {
  const records = await heldRecords();
  /** @type {import('./program.js').Lines} */
  const lines = await new Promise((resolve) => withLines(resolve));
  const files = [];
  for (let from = 0; from === 0 || from < records.length; from += size) {
    if (from > 0) await pause();
    files.push(csvBytes(lines, records.slice(from, from + size)));
  }
  return files;
}

/**
 * @param {Blob} blob
 * @param {string} name
 */
function save(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

function download() {
  withKeptFile((parts) => save(new Blob(parts, { type: 'text/csv;charset=utf-8' }), fileName()));
}

// A closed share sheet, or a refusal, leaves the records as they are.
function share() {
  withKeptFile((parts) => {
    try {
      navigator.share({ files: [csvFile(parts)], title: fileName() }).catch(() => {});
    } catch {
      // Refused at once (no user activation): the download is still there.
    }
  });
}

async function erase() {
  if (!window.confirm(kAskDelete)) return;
  unsaved = [];
  if (db !== null) {
    try {
      await store.clearRecords(db);
    } catch {
      // What a recount finds stands.
    }
  }
  await changed();
  show();
}

// What could not be read, as it stands: the old list's text, then each
// entry of the store's, a line each.
async function downloadUnreadable() {
  const texts = oldText === null ? [] : [oldText];
  if (db !== null) texts.push(...(await store.unreadableTexts(db).catch(() => /** @type {string[]} */ ([]))));
  const name = `mceval-unreadable-${localDate(state.now())}.txt`;
  save(new Blob([texts.join('\n')], { type: 'text/plain;charset=utf-8' }), name);
}

async function discardUnreadable() {
  if (!window.confirm(kAskDiscard)) return;
  if (oldText !== null && write(store.kOldKey, null)) oldText = null;
  if (db !== null) await store.clearUnreadable(db).catch(() => {});
  await changed();
}

// What was kept, shown again as the page's script starts (the first frame
// showed it already, kept.js), but for the note, which may have been typed
// into since: the count's place and the share control. The store is
// opened meanwhile, and counted once it is.
export function showKept() {
  shareButton.hidden = !canShareFiles();
  count = lastCount();
  show();
  storeReady = openStore().finally(() => {
    state.ready = true;
    show();
  });
}

// The note is kept until changed; the terminal has the focus back once it
// is entered (Enter, Escape, or leaving the field). After a touch the field
// is only left, since focusing the terminal would open the soft keyboard
// that the touch keys are there to spare.
/**
 * @param {() => void} focusTerminal
 * @param {import('./focus.js').KeepFocus} keepFocus
 */
export function attachRecords(focusTerminal, keepFocus) {
  let editedByTouch = false;
  noteField.addEventListener('pointerdown', (event) => {
    editedByTouch = byTouch(event);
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
  if (channel !== null) channel.onmessage = recount;
  keepFocus(fold, () => openFold(!foldOpen()));
  keepFocus(downloadButton, download);
  keepFocus(shareButton, share);
  keepFocus(deleteButton, erase);
  keepFocus(elementById('download-unreadable', HTMLButtonElement), downloadUnreadable);
  keepFocus(elementById('discard-unreadable', HTMLButtonElement), discardUnreadable);
}
