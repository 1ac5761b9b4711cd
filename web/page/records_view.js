// The view of the records (記録を見る): the records kept in the browser and
// any record files added while it is open (a file picker, or files dropped
// onto it), read, checked and counted by the program's own C++ (the same as
// the terminal's --summary; web/records_view.cpp) in the view's worker
// (records_worker.js), or where the browser runs none in the instance of
// the program that serves the records (program.js), and drawn here: the
// table by note, a bar picture per note, the advice given, and the records
// newest first. Added files are held only while the view is open, never
// stored.
import workerScript from 'mceval:records-worker';
import { bytesFromBase64 } from './bytes.js';
import { elementById, elementIn } from './elements.js';
import { byTouch } from './focus.js';
import { servingInstance } from './program.js';
import { Stopped, packedRecords, summariseFiles } from './record_reading.js';
import { keptFiles } from './records.js';
import { compiledProgram } from './wasm.js';

const kQuestions = ['質問1 シミー', '質問2 バンキング', '質問3 ブレーキング', '質問4 横揺れ', '質問5 振動'];
const kNoNote = '（メモなし）';
const kAllNotes = '全体';
const kKept = 'このブラウザの記録';
const kSvg = 'http://www.w3.org/2000/svg';

const view = elementById('records-view', HTMLDialogElement);
const openButton = elementById('view-records', HTMLButtonElement);
const closeButton = elementById('close-records-view', HTMLButtonElement);
const picker = elementById('records-view-files', HTMLInputElement);
const messages = elementById('records-view-messages', HTMLElement);
const summaryBody = elementById('records-summary-body', HTMLElement);
const summaryFoot = elementById('records-summary-foot', HTMLElement);
const notesElement = elementById('records-notes', HTMLElement);
const listBody = elementById('records-list-body', HTMLElement);
const countElement = elementById('records-view-count', HTMLElement);
const pages = elementById('records-list-pages', HTMLElement);
const newerButton = elementById('records-list-newer', HTMLButtonElement);
const olderButton = elementById('records-list-older', HTMLButtonElement);
const rangeElement = elementById('records-list-range', HTMLElement);
const progressElement = elementById('records-view-progress', HTMLElement);
const progressBar = elementIn(progressElement, 'progress', HTMLProgressElement);
const stopButton = elementById('records-view-stop', HTMLButtonElement);

// The files added since the view was opened: { name, blob }; those whose
// reading was stopped, by name (left out from then on); and whether the
// drawing under way is to stop.
/** @typedef {import('./record_reading.js').ViewFile} ViewFile */
/** @typedef {import('./record_reading.js').Stop} Stop */
/** @typedef {import('./record_reading.js').Counts} Counts */
/** @typedef {import('./record_reading.js').ViewRecord} ViewRecord */
/** @typedef {import('./record_reading.js').Summary} Summary */
/** @typedef {Summary & { all: Counts }} Summed */
/** @type {ViewFile[]} */
let added = [];
/** @type {string[]} */
let stoppedNames = [];
/** @type {Stop} */
let stop = { asked: false };
// How often the view was drawn.
let drawn = 0;
/** @returns {number} */
export const viewDrawCount = () => drawn;
// Each drawing waits for the one before it, so that files added quickly one
// after the other are all drawn, in order.
let drawing = Promise.resolve();

/** @type {(note: string) => string} */
const noteLabel = (note) => (note === '' ? kNoNote : note);

/**
 * @param {string} tag
 * @param {string} [text]
 * @param {Record<string, string>} [attributes]
 * @returns {HTMLElement}
 */
function element(tag, text, attributes = {}) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  return made;
}

/**
 * @param {string} tag
 * @param {Record<string, string | number>} attributes
 * @param {string} [text]
 * @returns {Element}
 */
function svgElement(tag, attributes, text) {
  const made = document.createElementNS(kSvg, tag);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, String(value));
  if (text !== undefined) made.textContent = text;
  return made;
}

// A turn of the browser between two parts of the view's work: a message
// comes sooner than a timer, which browsers hold back to 4 ms.
/** @type {() => Promise<void>} */
const pause = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
// Where the browser runs no worker for the page, or the worker fails, the
// files are read on this thread, in parts with a turn of the browser
// between any two.
/**
 * @param {ViewFile[]} files
 * @param {Stop} stop
 * @param {(bytes: number) => void} progressed
 * @returns {Promise<Summary>}
 */
async function onThisThread(files, stop, progressed) {
  const reading = { progressed, pause, stop };
  const found = await summariseFiles(await servingInstance(), files, reading);
  return { ...found, records: packedRecords(found.packs, found.count) };
}

// The view's worker (records_worker.js), started from its script the
// first time it is needed, and again after a reading was stopped, which
// ends it; null while there is none. Where it cannot be started or fails,
// the page reads on its own thread from then on.
class WorkerFailed extends Error {}
/** @type {Worker | null} */
let worker = null;
let workerFails = typeof Worker !== 'function';
/** @type {Promise<string> | null} */
let workerUrl = null;
// Whether the view reads in its worker (the tests ask, probe.js).
/** @returns {boolean} */
export const viewReadsInWorker = () => !workerFails;

// The worker's script, inflated by the browser, as a URL of the page's
// own.
/** @returns {Promise<string>} */
function workerScriptUrl() {
  workerUrl ??= (async () => {
    const inflating = new Response(bytesFromBase64(workerScript)).body?.pipeThrough(new DecompressionStream('gzip'));
    // A response made of bytes has them as its body.
    if (inflating === undefined) throw new Error('The worker script has no bytes');
    const script = await new Response(inflating).arrayBuffer();
    return URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  })();
  return workerUrl;
}

function endWorker() {
  worker?.terminate();
  worker = null;
}

// The files read in the worker; stopped, the worker is ended at once.
/**
 * @param {ViewFile[]} files
 * @param {Stop} stop
 * @param {(bytes: number) => void} progressed
 * @returns {Promise<Summary>}
 */
async function inWorker(files, stop, progressed) {
  /** @type {[WebAssembly.Module, string]} */
  let made;
  try {
    made = await Promise.all([compiledProgram().compiled, workerScriptUrl()]);
  } catch (error) {
    throw new WorkerFailed(String(error));
  }
  const [module, url] = made;
  return new Promise((resolve, reject) => {
    /** @param {string} why */
    const failed = (why) => {
      endWorker();
      reject(new WorkerFailed(why));
    };
    try {
      worker ??= new Worker(url);
      worker.onmessage = ({ data }) => {
        if ('progressed' in data) progressed(data.progressed);
        else if ('failed' in data) failed(data.failed);
        else resolve({ ...data.found, records: packedRecords(data.found.packs, data.found.count) });
      };
      worker.onerror = (event) => {
        event.preventDefault();
        failed(event.message);
      };
      worker.onmessageerror = () => failed('a message that could not be read');
      if (files.some((file) => file.blob !== undefined)) {
        stop.cancel = () => {
          endWorker();
          reject(new Stopped());
        };
        if (stop.asked) stop.cancel();
      }
      worker.postMessage({ module, files });
    } catch (error) {
      failed(String(error));
    }
  });
}

// The summary of the files by the program's C++, as plain data, in the
// worker or on this thread. The files added are read as they stream in,
// with the bytes read shown against their total, until stopped.
/**
 * @param {ViewFile[]} files
 * @param {Stop} stop
 * @returns {Promise<Summary>}
 */
async function summarise(files, stop) {
  const total = files.reduce((sum, file) => sum + (file.blob?.size ?? 0), 0);
  let taken = 0;
  /** @param {number} bytes */
  const progressed = (bytes) => {
    taken += bytes;
    showProgress(taken, total);
  };
  try {
    if (!workerFails) return await inWorker(files, stop, progressed);
  } catch (error) {
    if (!(error instanceof WorkerFailed)) throw error;
    console.error('mceval: the records are read without a worker:', error.message);
    workerFails = true;
    taken = 0;
  } finally {
    showProgress(null);
  }
  try {
    return await onThisThread(files, stop, progressed);
  } finally {
    showProgress(null);
  }
}

// The bytes of the added files read so far of their total, while they
// are read (null: not reading).
/**
 * @param {number | null} taken
 * @param {number} [total]
 */
function showProgress(taken, total = 0) {
  progressElement.hidden = taken === null;
  if (taken === null) return;
  progressBar.max = total;
  progressBar.value = taken;
}

/**
 * @param {HTMLElement} row
 * @param {Counts} counts
 */
function countCells(row, counts) {
  row.append(element('td', String(counts.evaluations)));
  for (const felt of counts.felt) row.append(element('td', String(felt)));
}

// A summary the program summed, all the records' counts with it (the
// program sums them once it has read every file).
/**
 * @param {Summary} result
 * @returns {result is Summed}
 */
const isSummed = (result) => result.all !== null;

/** @param {Summed} result */
function drawTable(result) {
  summaryBody.replaceChildren();
  for (const note of result.notes) {
    const row = element('tr');
    row.append(element('th', noteLabel(note.note), { scope: 'row' }));
    countCells(row, note);
    summaryBody.append(row);
  }
  const row = element('tr');
  row.append(element('th', kAllNotes, { scope: 'row' }));
  countCells(row, result.all);
  summaryFoot.replaceChildren(row);
}

// For one note, how many of its evaluations felt each symptom: a bar per
// question against a frame of all its evaluations, each labelled with its
// count, so that it reads without colour; the same in words for a screen
// reader.
/**
 * @param {Counts} counts
 * @param {string} label
 * @param {string} id
 */
function barPicture(counts, label, id) {
  const kLabelWidth = 150;
  const kBarWidth = 200;
  const kCountWidth = 70;
  const kRow = 28;
  const height = kRow * kQuestions.length + 4;
  const svg = svgElement('svg', {
    viewBox: `0 0 ${kLabelWidth + kBarWidth + kCountWidth} ${height}`,
    role: 'img',
    'aria-labelledby': id,
    class: 'bars',
  });
  const words = kQuestions.map((question, q) => `${question} ${counts.felt[q]} 件`).join('、');
  svg.append(svgElement('title', { id }, `${label}：評価 ${counts.evaluations} 件のうち ${words}`));
  kQuestions.forEach((question, q) => {
    const y = q * kRow + 4;
    const share = counts.evaluations === 0 ? 0 : counts.felt[q] / counts.evaluations;
    svg.append(svgElement('text', { x: 0, y: y + 16, class: 'bar-label' }, question));
    svg.append(
      svgElement('rect', { x: kLabelWidth, y, width: kBarWidth, height: 20, fill: 'none', class: 'bar-frame' }),
    );
    svg.append(svgElement('rect', { x: kLabelWidth, y, width: kBarWidth * share, height: 20, class: 'bar' }));
    svg.append(
      svgElement(
        'text',
        { x: kLabelWidth + kBarWidth + 8, y: y + 16, class: 'bar-count' },
        `${counts.felt[q]}/${counts.evaluations}`,
      ),
    );
  });
  return svg;
}

/**
 * @param {Counts} counts
 * @param {string} label
 */
function adviceTable(counts, label) {
  const table = element('table', undefined, { class: 'advice-counts' });
  table.append(element('caption', `${label}の助言`));
  const head = element('tr');
  head.append(element('th', '回数', { scope: 'col' }), element('th', '助言（最初の行）', { scope: 'col' }));
  const thead = element('thead');
  thead.append(head);
  table.append(thead);
  const body = element('tbody');
  for (const { advice, count } of counts.advice) {
    const row = element('tr');
    row.append(element('td', String(count)), element('td', advice));
    body.append(row);
  }
  table.append(body);
  return table;
}

/** @param {Summed} result */
function drawNotes(result) {
  notesElement.replaceChildren();
  [...result.notes, result.all].forEach((counts, i) => {
    const label = counts === result.all ? kAllNotes : noteLabel(counts.note);
    const section = element('section', undefined, { 'aria-label': label });
    section.append(element('h3', label));
    section.append(barPicture(counts, label, `records-bars-${i}`));
    if (counts.advice.length > 0) section.append(adviceTable(counts, label));
    notesElement.append(section);
  });
}

// The records newest first, a page of them at a time: however many there
// are, the view lays out no more rows than a page's.
const kPageRows = 100;
/** @type {{ records: import('./record_reading.js').RecordList, files: ViewFile[] }} */
let listed = { records: [], files: [] };
let pageStart = 0;

function drawPage() {
  const { records, files } = listed;
  const end = Math.min(pageStart + kPageRows, records.length);
  listBody.replaceChildren(
    ...records.slice(pageStart, end).map((record) => {
      const row = element('tr');
      row.append(
        element('td', record.recordedAt),
        element('td', noteLabel(record.note)),
        element('td', record.code),
        element('td', record.advice),
        element('td', files[record.file].name),
      );
      return row;
    }),
  );
  pages.hidden = records.length <= kPageRows;
  newerButton.disabled = pageStart === 0;
  olderButton.disabled = end === records.length;
  rangeElement.textContent = `${pageStart + 1}〜${end} 件目（全 ${records.length} 件）`;
}

/** @param {number} by */
function turnPage(by) {
  pageStart = Math.max(0, Math.min(pageStart + by * kPageRows, listed.records.length - 1));
  pageStart -= pageStart % kPageRows;
  drawPage();
}

/**
 * @param {Summary} result
 * @param {ViewFile[]} files
 */
function drawRecords(result, files) {
  listed = { records: result.records, files };
  pageStart = 0;
  drawPage();
  countElement.textContent = `記録 ${result.records.length} 件`;
}

/**
 * @param {Summary} result
 * @param {ViewFile[]} files
 */
function drawMessages(result, files) {
  const lines = [];
  for (const name of stoppedNames) lines.push(`${name}：読み込みを止めました（集計に加えていません）`);
  for (const { file, words } of result.said) lines.push(`${files[file].name}：${words}`);
  for (const { file, line, reason } of result.badLines) {
    lines.push(`${files[file].name} の ${line} 行目は記録ではありません（${reason}）`);
  }
  messages.replaceChildren(...lines.map((line) => element('li', line)));
}

// The kept records as files of a part of them each, as arrays of bytes.
const kKeptAtOnce = 500;
const keptFileBytes = async () =>
  Promise.all(
    (await keptFiles(kKeptAtOnce, pause)).map(async (parts) => new Uint8Array(await new Blob(parts).arrayBuffer())),
  );

function draw() {
  const adding = [...added];
  /** @type {ViewFile[]} */
  let shown = []; // set before it is drawn
  drawing = drawing
    .then(() => {
      stop = { asked: false };
      return keptFileBytes();
    })
    .then((kept) => {
      shown = [...kept.map((bytes) => ({ name: kKept, bytes })), ...adding];
      return summarise(shown, stop);
    })
    .then((result) => {
      if (!isSummed(result)) throw new Error('the program gave no summary');
      drawTable(result);
      drawNotes(result);
      drawRecords(result, shown);
      drawMessages(result, shown);
      drawn += 1;
    })
    .catch((error) => {
      showProgress(null);
      if (!(error instanceof Stopped)) {
        messages.replaceChildren(element('li', `集計できませんでした：${error}`));
        return;
      }
      // What was being read goes, and the view is drawn without it.
      const left = new Set(adding);
      added = added.filter((file) => !left.has(file));
      stoppedNames.push(...adding.map((file) => file.name));
      draw();
    });
}

/** @param {FileList | null} fileList */
function add(fileList) {
  const chosen = [...(fileList ?? [])];
  if (chosen.length === 0) return;
  added = [...added, ...chosen.map((file) => ({ name: file.name, blob: file }))];
  draw();
}

function open() {
  added = [];
  stoppedNames = [];
  picker.value = '';
  view.showModal();
  draw();
}

// The view is left with Escape or its close button; what was added to it
// goes with it, and the terminal has the focus back, unless the view was
// used by touch, where focusing the terminal would open the soft keyboard.
/** @param {() => void} focusTerminal */
export function attachRecordsView(focusTerminal) {
  const head = elementById('records-summary-head', HTMLElement);
  for (const question of kQuestions) head.append(element('th', question, { scope: 'col' }));
  let touched = false;
  /** @param {PointerEvent} event */
  const note = (event) => {
    touched = byTouch(event);
  };
  openButton.addEventListener('pointerdown', note);
  view.addEventListener('pointerdown', note);
  openButton.addEventListener('click', open);
  closeButton.addEventListener('click', () => view.close());
  const stopReading = () => {
    stop.asked = true;
    stop.cancel?.();
  };
  stopButton.addEventListener('click', stopReading);
  newerButton.addEventListener('click', () => turnPage(-1));
  olderButton.addEventListener('click', () => turnPage(1));
  view.addEventListener('close', () => {
    stopReading();
    added = [];
    if (!touched) focusTerminal();
  });
  picker.addEventListener('change', () => add(picker.files));
  view.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer !== null) event.dataTransfer.dropEffect = 'copy';
  });
  view.addEventListener('drop', (event) => {
    event.preventDefault();
    add(event.dataTransfer?.files ?? null);
  });
}
