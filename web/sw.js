// The site's service worker: the first visit stores every file of the site
// in a cache named for this build, and from then on the page comes from it,
// with or without a network.
//
// An update never breaks into a run: the browser finds a new build when it
// loads the page (or checks on its own), and the new worker waits until a
// page of the old one tells it to take over, which it does at once where
// no run is open there and once the run is over where one is (site.js).
// It then claims every page of the site, whose next load is the new
// build, and removes the older caches. The pages hold all they run, so a
// page claimed in the middle of a run fetches nothing from it.
'use strict';

// Named for the folder the site is served from as well as for the build, so
// that two copies of the site on one server keep apart.
const kCachePrefix = `mceval ${self.registration.scope} `;
const kCacheName = `${kCachePrefix}@@BUILD@@`;
const kFiles = ['@@FILES@@'];

self.addEventListener('install', (event) => {
  // From the server itself, never from the browser's HTTP cache, which may
  // still hold the files of the build before.
  event.waitUntil(
    caches.open(kCacheName).then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' })))),
  );
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      // Only this program's own older caches: another site on the same origin
      // keeps its own.
      for (const name of await caches.keys()) {
        if (name.startsWith(kCachePrefix) && name !== kCacheName) await caches.delete(name);
      }
      // The first visit's page is taken on at once, and so are the pages of
      // the build before once one of them let this one take over.
      await self.clients.claim();
    })(),
  );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(kCacheName);
      const stored = await cache.match(event.request, { ignoreSearch: true });
      return stored ?? fetch(event.request);
    })(),
  );
});
