// The site's page only: the service worker that keeps the page for offline
// use. Pages opened from disk (file://) have none; a browser that refuses one
// (a plain http address other than this machine's, a private window, a
// sandboxed frame, where even asking throws) just goes on without it.
function register() {
  try {
    if (!('serviceWorker' in navigator) || !navigator.serviceWorker) return;
    navigator.serviceWorker.register('sw.js').catch(() => {});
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
