// Keeps the game's files so that the page plays without the network. The
// cache is named after the build (build-web.sh writes its name and the file
// list in): a new build fills a new cache, and the old ones go once it
// takes over.
'use strict';

const CACHE = 'quarnel-@VERSION@';
const FILES = ['./', @FILES@];

// Each file checked with the server, never taken unchecked from the HTTP
// cache: what the page has just fetched comes back as "not modified", an
// older copy is fetched anew.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quarnel-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The kept copy first; what is not kept comes from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((kept) => kept || fetch(request))));
});
