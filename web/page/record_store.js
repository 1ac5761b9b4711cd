// Where the page keeps its records: an IndexedDB database of the browser.
// Each record is added in a transaction of its own and nothing is ever read
// back to be written again, so that any number of pages adding at the same
// moment (tabs, windows, the installed app) keep every record, and a
// record costs the same however many are kept.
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
const kVersion = 1;
const kRecords = 'records';
const kUnreadable = 'unreadable';
const kMoves = 'moves';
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
    request.onupgradeneeded = () => {
      const db = request.result;
      db.createObjectStore(kRecords, { autoIncrement: true });
      db.createObjectStore(kUnreadable, { autoIncrement: true });
      db.createObjectStore(kMoves);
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
  const transaction = db.transaction([kRecords, kUnreadable, kMoves], 'readwrite');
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
  };
  return committed(transaction);
}

/**
 * @param {IDBDatabase} db
 * @param {KeptRecord} record
 * @returns {Promise<void>}
 */
export function addRecord(db, record) {
  const transaction = db.transaction(kRecords, 'readwrite');
  transaction.objectStore(kRecords).add(asRecord(record));
  return committed(transaction);
}

/** @type {(db: IDBDatabase, name: string) => Promise<number>} */
const counted = (db, name) => result(db.transaction(name).objectStore(name).count());
/** @type {(db: IDBDatabase) => Promise<number>} */
export const countRecords = (db) => counted(db, kRecords);
/** @type {(db: IDBDatabase) => Promise<number>} */
export const countUnreadable = (db) => counted(db, kUnreadable);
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
/** @type {(db: IDBDatabase) => Promise<void>} */
export const clearRecords = (db) => cleared(db, kRecords);
/** @type {(db: IDBDatabase) => Promise<void>} */
export const clearUnreadable = (db) => cleared(db, kUnreadable);
