// The page's service worker: keeps one build's files so that the game starts
// without a network after the first visit, and at once on every later one.
// scripts/build-web writes the build's id and its files' names below, so a new
// build is a new worker: it keeps the new files and drops the older build's.
//  - The build's program files (page.ID.js, quibbo.ID.js, quibbo.ID.wasm) are
//    named by their content: the kept copy answers first, the network only
//    when none is kept.
//  - The shell (the page itself and what it names beside it) is asked of the
//    network first, so a new build is seen at once while online; the kept
//    copy answers when the network fails or takes too long.
// The worker is installed once the game runs (page.js registers it then), so
// its copies come from the browser's own cache of what the page has just
// fetched, never over the network a second time.
'use strict';
const kBuild = '@QUIBBO_BUILD_ID@';
const kCache = 'quibbo-' + kBuild;
const kShell = ['@QUIBBO_SHELL@'];
const kProgram = ['@QUIBBO_PROGRAM@'];
const kShellWaitMs = 3000;  // a slower network than this loses to the kept shell

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(kShell.concat(kProgram)))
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

function isProgram(request) {
  const name = new URL(request.url).pathname.replace(/.*\//, '');
  return kProgram.includes(name);
}

function fromNetworkFirst(request) {
  return new Promise((resolve, reject) => {
    let settled = false;
    const fallBack = (error) => keptCopy(request).then((kept) => {
      if (settled) return;
      if (kept) { settled = true; resolve(kept); } else if (error) { settled = true; reject(error); }
    });
    const timer = setTimeout(() => fallBack(null), kShellWaitMs);
    fetch(request).then((response) => {
      clearTimeout(timer);
      if (!settled) { settled = true; resolve(response); }
    }, (error) => {
      clearTimeout(timer);
      fallBack(error);
    });
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  if (isProgram(request)) {
    event.respondWith(keptCopy(request).then((kept) => kept || fetch(request)));
    return;
  }
  event.respondWith(fromNetworkFirst(request));
});
