// The page's service worker: keeps one build's files so that the game starts
// without a network after the first visit. The files are asked of the network
// first (a served page and its program always belong together) and the kept
// copies answer when there is none. scripts/build-web writes the build's id
// below, so a new build is a new worker: it keeps the new files and drops the
// older build's.
'use strict';
const kBuild = '@QUIBBO_BUILD_ID@';
const kCache = 'quibbo-' + kBuild;
const kFiles = ['./', 'page.js', 'quibbo.js', 'quibbo.wasm', 'manifest.webmanifest', 'icon.svg', 'NOTICES.txt'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quibbo-') && n !== kCache)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page under any options (?clock=virtual...) is the kept './'.
function keptCopy(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.mode === 'navigate' || url.pathname === scope.pathname + 'index.html')
    return caches.match('./', { cacheName: kCache, ignoreSearch: true });
  return caches.match(request, { cacheName: kCache, ignoreSearch: true });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).catch((error) => keptCopy(request).then((kept) => {
    if (kept) return kept;
    throw error;
  })));
});
