// Where the page keeps its records: an IndexedDB database of the browser.
// Each record is added in a transaction of its own and no list is ever read
// back to be written again, so that any number of pages adding at the same
// moment (tabs, windows, the installed app) keep every record, and a
// record costs the same however many are kept.
//
// The count of the records is kept beside them, in each transaction that
// adds or removes records, with the key of the last record it counted: a
// page counts them in no time, however many there are (another page's
// change, a page opened), and as exactly as counting every one. Records
// added or removed by any other means (a build before the count was kept,
// the browser's tools) leave another record last than the count knows,
// and are counted one by one again.
//
// The pages before this store kept their records as one list in
// localStorage. That list moves over once, in one transaction with a note
// of what was moved, and the list is removed only once the transaction has
// committed: a page closed during the move leaves the list where it was,
// and the next load moves it again; a page closed after it but before the
// list was removed finds it moved already and only removes it. Entries of
// the list that are no record of the page's are moved as they are, apart
// from the records, so that nothing of it is thrown away.
import { isRecord } from './csv.js';

/** @typedef {import('./csv.js').KeptRecord} KeptRecord */
const kDatabase = 'mceval';
const kVersion = 2;
const kRecords = 'records';
const kUnreadable = 'unreadable';
const kMoves = 'moves';
const kCounts = 'counts';
export const kOldKey = 'mceval-records';

/**
 * @template T
 * @param {IDBRequest<T>} request
 * @returns {Promise<T>}
 */
const result = (request) =>
  new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

// Settles once the transaction has committed, or fails with why it did not.
/**
 * @param {IDBTransaction} transaction
 * @returns {Promise<void>}
 */
const committed = (transaction) =>
  new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error ?? new DOMException('aborted', 'AbortError'));
  });

// The database, or a rejection where the browser has none for this page
// or refuses it (a sandboxed frame, storage turned off, a newer version).
/** @returns {Promise<IDBDatabase>} */
export function openStore() {
  return new Promise((resolve, reject) => {
    const request = window.indexedDB.open(kDatabase, kVersion);
    request.onupgradeneeded = (event) => {
      const db = request.result;
      if (event.oldVersion < 1) {
        db.createObjectStore(kRecords, { autoIncrement: true });
        db.createObjectStore(kUnreadable, { autoIncrement: true });
        db.createObjectStore(kMoves);
      }
      // Counted at the first add or count.
      if (event.oldVersion < 2) db.createObjectStore(kCounts);
    };
    request.onsuccess = () => {
      const db = request.result;
      // A later build that changes the database is let through.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new DOMException('blocked', 'InvalidStateError'));
  });
}

/**
 * The count of the records, as of the record last counted (null: none).
 * @typedef {{ count: number, last: IDBValidKey | null }} Count
 */

// The key of the last record, or of the last before the one keyed before
// (null: none).
/**
 * @param {IDBObjectStore} records
 * @param {IDBValidKey} [before]
 * @returns {IDBRequest<IDBCursor | null>}
 */
const lastKey = (records, before) =>
  records.openKeyCursor(before === undefined ? null : IDBKeyRange.upperBound(before, true), 'prev');

/** @type {(a: IDBValidKey | null, b: IDBValidKey | null) => boolean} */
const sameKey = (a, b) => (a === null || b === null ? a === b : window.indexedDB.cmp(a, b) === 0);

// In transaction, which holds the records and their count: the count of
// the records (of those keyed before before, where given) and the key of
// the last of them, handed to use; the records counted one by one where
// the count knows another last record, or none.
/**
 * @param {IDBTransaction} transaction
 * @param {IDBValidKey | undefined} before
 * @param {(count: number, last: IDBValidKey | null) => void} use
 */
function countIn(transaction, before, use) {
  const records = transaction.objectStore(kRecords);
  const last = lastKey(records, before);
  const kept = transaction.objectStore(kCounts).get(kRecords);
  kept.onsuccess = () => {
    /** @type {Count | undefined} */
    const count = kept.result;
    const key = last.result?.primaryKey ?? null;
    if (count !== undefined && sameKey(count.last, key)) {
      use(count.count, key);
      return;
    }
    const counted = records.count(before === undefined ? undefined : IDBKeyRange.upperBound(before, true));
    counted.onsuccess = () => use(counted.result, key);
  };
}

// In transaction, the count of the records written, last the record keyed
// last (null: none).
/**
 * @param {IDBTransaction} transaction
 * @param {number} count
 * @param {IDBValidKey | null} last
 */
function setCount(transaction, count, last) {
  /** @type {Count} */
  const kept = { count, last };
  transaction.objectStore(kCounts).put(kept, kRecords);
}

/** @type {(record: KeptRecord) => KeptRecord} */
const asRecord = ({ recorded_at, note, code, advice }) => ({ recorded_at, note, code, advice });

// Moves the entries of list (the old list, parsed) that were not moved
// before; resolves once that has committed.
/**
 * @param {IDBDatabase} db
 * @param {unknown[]} list
 * @returns {Promise<void>}
 */
export function moveOld(db, list) {
  const transaction = db.transaction([kRecords, kUnreadable, kMoves, kCounts], 'readwrite');
  const moves = transaction.objectStore(kMoves);
  const asked = moves.get(kOldKey);
  asked.onsuccess = () => {
    const moved = asked.result ?? [];
    /** @type {Map<string, number>} */
    const left = new Map();
    for (const key of moved) left.set(key, (left.get(key) ?? 0) + 1);
    for (const entry of list) {
      const key = JSON.stringify(entry);
      const already = left.get(key) ?? 0;
      if (already > 0) {
        left.set(key, already - 1);
        continue;
      }
      if (isRecord(entry)) transaction.objectStore(kRecords).add(asRecord(entry));
      else transaction.objectStore(kUnreadable).add(key);
      moved.push(key);
    }
    moves.put(moved, kOldKey);
    countIn(transaction, undefined, (count, last) => setCount(transaction, count, last));
  };
  return committed(transaction);
}

// Adds record; resolves, once that has committed, with the count of the
// records the store holds with it.
/**
 * @param {IDBDatabase} db
 * @param {KeptRecord} record
 * @returns {Promise<number>}
 */
export async function addRecord(db, record) {
  const transaction = db.transaction([kRecords, kCounts], 'readwrite');
  const added = transaction.objectStore(kRecords).add(asRecord(record));
  let count = 0;
  added.onsuccess = () =>
    countIn(transaction, added.result, (before) => {
      count = before + 1;
      setCount(transaction, count, added.result);
    });
  await committed(transaction);
  return count;
}

/**
 * @param {IDBDatabase} db
 * @returns {Promise<number>}
 */
export function countRecords(db) {
  return new Promise((resolve, reject) => {
    const transaction = db.transaction([kRecords, kCounts]);
    transaction.onabort = () => reject(transaction.error);
    countIn(transaction, undefined, resolve);
  });
}
/** @type {(db: IDBDatabase) => Promise<number>} */
export const countUnreadable = (db) => result(db.transaction(kUnreadable).objectStore(kUnreadable).count());
/** @type {(db: IDBDatabase) => Promise<unknown[]>} */
export const allRecords = (db) => result(db.transaction(kRecords).objectStore(kRecords).getAll());
// What could not be read as records, as the texts they were.
/** @type {(db: IDBDatabase) => Promise<string[]>} */
export const unreadableTexts = (db) => result(db.transaction(kUnreadable).objectStore(kUnreadable).getAll());

/**
 * @param {IDBDatabase} db
 * @param {string} name
 * @returns {Promise<void>}
 */
function cleared(db, name) {
  const transaction = db.transaction(name, 'readwrite');
  transaction.objectStore(name).clear();
  return committed(transaction);
}
/**
 * @param {IDBDatabase} db
 * @returns {Promise<void>}
 */
export function clearRecords(db) {
  const transaction = db.transaction([kRecords, kCounts], 'readwrite');
  transaction.objectStore(kRecords).clear();
  setCount(transaction, 0, null);
  return committed(transaction);
}
/** @type {(db: IDBDatabase) => Promise<void>} */
export const clearUnreadable = (db) => cleared(db, kUnreadable);
