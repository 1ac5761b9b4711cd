// The site's page only: the service worker that keeps the page for offline
// use. Pages opened from disk (file://) have none; a browser that refuses one
// (a plain http address other than this machine's, a private window) just
// goes on without it.
if ('serviceWorker' in navigator && (location.protocol === 'https:' || location.protocol === 'http:')) {
  // After the first screen, so that the worker's downloads never compete
  // with the start of the program.
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  });
}
