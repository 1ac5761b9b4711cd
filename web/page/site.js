// The site's page only: the service worker that keeps the page for offline
// use. Pages opened from disk (file://) have none; a browser that refuses one
// (a plain http address other than this machine's, a private window, a
// sandboxed frame, where even asking throws) just goes on without it.
//
// A new build of the site, once its worker is installed beside this page's,
// takes over at once where no run is open here (the next load is the new
// build); where one is, the page says a new version is there, and the
// worker takes over once the run is over, never in the middle of it. Its
// button reloads the page then: at once if the run is over, else once it
// is.
import { elementById } from './elements.js';
import { focusKeeper } from './focus.js';
import { runIsOpen, whenRunCloses } from './run_open.js';
import { pageTerminal } from './terminal.js';

const notice = elementById('update', HTMLElement);
const noticeText = elementById('update-message', HTMLElement);
const reloadButton = elementById('update-reload', HTMLButtonElement);
const kNewVersion = '新しい版があります';
const kReloadAfterRun = '終了後に読み込み直します';

/** @type {Set<ServiceWorker>} */
const offered = new Set();
let tookOver = false;
let reloadAsked = false;

function reloadIfAsked() {
  if (reloadAsked && tookOver) window.location.reload();
}

/** @param {ServiceWorker} worker */
function offer(worker) {
  if (offered.has(worker)) return;
  offered.add(worker);
  if (runIsOpen()) {
    noticeText.textContent = kNewVersion;
    notice.hidden = false;
    // Pressed in the middle of a run, the terminal keeps the keys.
    focusKeeper({ focus: () => pageTerminal()?.focus() })(reloadButton, () => {
      reloadAsked = true;
      if (runIsOpen()) {
        reloadButton.textContent = kReloadAfterRun;
        reloadButton.disabled = true;
      }
      reloadIfAsked();
    });
  }
  whenRunCloses(() => worker.postMessage('take-over'));
}

/** @param {ServiceWorkerRegistration} registration */
function watch(registration) {
  const container = navigator.serviceWorker;
  // A worker installed while no page of the site had one is this page's
  // first: it takes over by itself.
  /** @param {ServiceWorker | null} worker */
  const offerInstalled = (worker) => {
    if (worker !== null && worker.state === 'installed' && container.controller !== null) offer(worker);
  };
  // The page's first worker claims it too: only a new build offered here
  // is one to reload into.
  container.addEventListener('controllerchange', () => {
    tookOver = container.controller !== null && offered.has(container.controller);
    reloadIfAsked();
  });
  offerInstalled(registration.waiting);
  registration.addEventListener('updatefound', () => {
    const worker = registration.installing;
    worker?.addEventListener('statechange', () => offerInstalled(worker));
  });
}

function register() {
  try {
    if (!('serviceWorker' in navigator) || !navigator.serviceWorker) return;
    navigator.serviceWorker
      .register('sw.js')
      .then(watch)
      .catch(() => {});
  } catch {
    // Not allowed here: the page runs as it is.
  }
}

if (location.protocol === 'https:' || location.protocol === 'http:') {
  // After the first screen, so that the worker's downloads never compete
  // with the start of the program.
  // The page's script may run after the load already.
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register);
}
