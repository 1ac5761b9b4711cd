// The reading of the view's files by the program (web/records_view.cpp):
// each file handed over in parts of whole lines as it streams in, then the
// summary, then the records newest first. The same whether it runs in the
// view's worker (records_worker.js) or, where the browser has no workers,
// on the page's own thread (records_view.js), which hands the browser back
// between any two parts (pause). Nothing here touches the document.
import { createView } from './host.js';
import { viewCalls } from './program.js';

/**
 * A file of the view: one of the kept records' (its bytes) or one added
 * to it (its blob).
 * @typedef {{ name: string, blob: Blob, bytes?: undefined } | { name: string, bytes: Uint8Array, blob?: undefined }} ViewFile
 */
/**
 * Whether the drawing under way is to stop, and how a read waiting for
 * its bytes is ended at once.
 * @typedef {{ asked: boolean, cancel?: () => void }} Stop
 */
/** @typedef {import('./host.js').Counts} Counts */
/** @typedef {import('./host.js').Found} Found */
/**
 * A record as the program hands it over, newest first.
 * @typedef {{ file: number, recordedAt: string, note: string, code: string, advice: string }} ViewRecord
 */
/**
 * The records newest first, as a list or as a list's pages are taken from
 * it: how many, and those from one place to another.
 * @typedef {{ length: number, slice(from: number, to: number): ViewRecord[] }} RecordList
 */
/**
 * What the program found, the records packed as it hands them over: so
 * many at a time, each pack a string of UTF-8 bytes (packedRecords).
 * @typedef {Found & { packs: Uint8Array<ArrayBuffer>[], count: number }} Packed
 */
/** @typedef {Found & { records: RecordList }} Summary */
/**
 * How a reading goes: what is done with each part's bytes once read, a
 * turn of the browser between two parts, and whether to stop.
 * @typedef {object} Reading
 * @property {(bytes: number) => void} progressed
 * @property {() => Promise<unknown>} pause
 * @property {Stop} stop
 */

// A file added to the view is read as it streams in, in parts of at most
// this many bytes, cut wherever the stream's pieces are: each part is one
// call of the program, whose reader takes a row on from part to part.
const kPartBytes = 64 * 1024;
// The records the program hands over in one pack.
const kRecordsAPack = 1000;
// A record's line is about 150 bytes: room is made for one every 120.
const kBytesPerRecord = 120;

// Reading stopped by the user.
export class Stopped extends Error {}

// Streams an added file into the program a part at a time, each read
// reported (the bytes taken so far) and followed by a turn of the browser.
/**
 * @param {import('./program.js').ViewCalls} calls
 * @param {number} index
 * @param {Blob} blob
 * @param {Reading} reading
 */
async function readAdded(calls, index, blob, reading) {
  const { stop } = reading;
  const reader = blob.stream().getReader();
  // Stopped, a read still waiting for its bytes ends at once.
  stop.cancel = () => reader.cancel().catch(() => {});
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (stop.asked) throw new Stopped();
      if (done) break;
      // A large piece is taken a part at a time, so that no part is more
      // than a part's bytes.
      for (let from = 0; from < value.length; from += kPartBytes) {
        const part = value.subarray(from, from + kPartBytes);
        calls.read(index, part, false);
        reading.progressed(part.length);
        await reading.pause();
        if (stop.asked) throw new Stopped();
      }
    }
  } finally {
    reader.cancel().catch(() => {});
  }
  calls.fileDone(index);
}

// The summary of the files by the program's C++ (module, the instance that
// serves the records), as plain data: a part of a file at a time, then the
// summary, then the records newest first in packs, a turn of the browser
// between any two. The files added are read as they stream in, until
// stopped.
/**
 * @param {import('mceval:program').Instance} module
 * @param {ViewFile[]} files
 * @param {Reading} reading
 * @returns {Promise<Packed>}
 */
export async function summariseFiles(module, files, reading) {
  // One drawing at a time: the instance's view is this drawing's.
  const { view, found } = createView(files.length);
  const calls = viewCalls(module, view);
  const total = files.reduce((sum, file) => sum + (file.blob?.size ?? 0) + (file.bytes?.length ?? 0), 0);
  calls.expect(Math.ceil(total / kBytesPerRecord));
  for (let file = 0; file < files.length; ++file) {
    if (file > 0) await reading.pause();
    const { blob, bytes } = files[file];
    if (blob === undefined) {
      calls.read(file, bytes, true);
      calls.fileDone(file);
    } else {
      await readAdded(calls, file, blob, reading);
    }
  }
  await reading.pause();
  calls.summarise();
  await reading.pause();
  const count = calls.order();
  /** @type {Uint8Array<ArrayBuffer>[]} */
  const packs = [];
  for (let from = 0; from < count; from += kRecordsAPack) {
    await reading.pause();
    packs.push(calls.records(from, kRecordsAPack));
  }
  // What the program found, gathered as it went (found's all is set only
  // once it is summed).
  return { ...found, packs, count };
}

// The records as the program packs them (console/browser_host.h): apart
// by one control character, their fields by another, each code's advice
// given once a pack. However many there are, they cost the page nothing
// until shown, and the worker hands them over as they are, moved rather
// than copied: a pack is taken apart only when a record of it is first
// asked for.
const kRecordApart = '\x1e';
const kFieldApart = '\x1f';

// The list of count records packed in packs.
/**
 * @param {Uint8Array<ArrayBuffer>[]} packs
 * @param {number} count
 * @returns {RecordList}
 */
export function packedRecords(packs, count) {
  /** @type {Map<number, ViewRecord[]>} */
  const opened = new Map();
  const decoder = new TextDecoder();
  /** @param {number} at */
  const recordAt = (at) => {
    const n = Math.floor(at / kRecordsAPack);
    let records = opened.get(n);
    if (records === undefined) {
      // A code's advice comes with its first record in a pack, and is left
      // out of the pack's others.
      /** @type {Map<string, string>} */
      const given = new Map();
      records = decoder
        .decode(packs[n])
        .split(kRecordApart)
        .map((packed) => {
          const [file, recordedAt, note, code, advice] = packed.split(kFieldApart);
          if (advice !== '') given.set(code, advice);
          return { file: Number(file), recordedAt, note, code, advice: given.get(code) ?? '' };
        });
      opened.set(n, records);
    }
    return { ...records[at % kRecordsAPack] };
  };
  return {
    length: count,
    slice(from, to) {
      const records = [];
      for (let at = from; at < Math.min(to, count); ++at) records.push(recordAt(at));
      return records;
    },
  };
}
