// The site's service worker: the first visit stores every file of the site
// in a cache named for this build, and from then on the page comes from it,
// with or without a network.
//
// An update never breaks into a run: the browser finds a new build when it
// loads the page, and the new worker waits (no skipWaiting) until no page of
// the old one is left open. So a new build is used from the next start, and
// only then are the older caches removed.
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

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      // Only this program's own older caches: another site on the same origin
      // keeps its own.
      for (const name of await caches.keys()) {
        if (name.startsWith(kCachePrefix) && name !== kCacheName) await caches.delete(name);
      }
      // The first visit's page is taken on at once; a page of an older build
      // is never open by now.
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
