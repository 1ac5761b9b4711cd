// The page's records: every evaluation that reaches its advice, with the
// note given for it, kept in the browser's storage; counted below the
// terminal, downloaded as one CSV file (the terminal program's columns and
// encoding), deleted after asking once. Where storage is full or not
// allowed, the page says so once and the evaluation goes on as always.
'use strict';

window.mcevalRecords = (() => {
  const kRecordsKey = 'mceval-records';
  const kNoteKey = 'mceval-note';
  const kBom = '\ufeff';
  const kHeader = 'recorded_at,note,q1,q2,q3,q4,q5,code,advice';
  const kCannotKeep = 'この環境では記録を保存できません。評価はこのまま続けられます。';
  const kAskDelete = '保存された記録をすべて削除しますか？';

  const noteField = document.getElementById('note');
  const countElement = document.getElementById('record-count');
  const downloadButton = document.getElementById('download-records');
  const deleteButton = document.getElementById('delete-records');
  const messageElement = document.getElementById('records-message');

  // What the tests read and the clock they may set; nothing else steers it.
  const state = { now: () => new Date(), told: false };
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

  const pad = (n, width = 2) => String(n).padStart(width, '0');

  // Local time with its offset, to the second: 2026-12-20T14:05:31+09:00.
  function localTime(date) {
    const east = -date.getTimezoneOffset();
    const sign = east < 0 ? '-' : '+';
    const offset = Math.abs(east);
    return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
        `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}` +
        `${sign}${pad(Math.floor(offset / 60))}:${pad(offset % 60)}`;
  }

  // RFC 4180: quoted, with quotes doubled, where it holds a comma, a quote or
  // a line break.
  const field = (text) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);

  // Control characters would break a line or act on whoever reads the file.
  const cleanNote = (text) => text.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ');

  function csv() {
    const lines = [kHeader];
    for (const r of kept) {
      lines.push([r.recorded_at, field(r.note), ...r.code.split(''), r.code, field(r.advice)].join(','));
    }
    return kBom + lines.map((line) => `${line}\r\n`).join('');
  }

  function show() {
    countElement.textContent = `記録 ${kept.length} 件`;
    downloadButton.disabled = kept.length === 0;
    deleteButton.disabled = kept.length === 0;
  }

  function add(code, advice) {
    kept.push({ recorded_at: localTime(state.now()), note: cleanNote(noteField.value), code, advice });
    store(kRecordsKey, JSON.stringify(kept));
    show();
  }

  function download() {
    const now = state.now();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([csv()], { type: 'text/csv;charset=utf-8' }));
    link.download = `mceval-records-${pad(now.getFullYear(), 4)}${pad(now.getMonth() + 1)}${pad(now.getDate())}.csv`;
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

  // The note is kept until changed; the terminal has the focus back once it
  // is entered (Enter, Escape, or leaving the field).
  // After a touch the field is only left, since focusing the terminal would
  // open the soft keyboard that the touch keys are there to spare.
  function attach(focusTerminal, keepFocus) {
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

  // What was kept is shown as this script runs, before the page is arranged
  // and first drawn (layout.js): the count and the note take their room in
  // the controls from the start.
  noteField.value = stored(kNoteKey) ?? '';
  kept = load();
  show();

  return { state, attach, add, csv };
})();
