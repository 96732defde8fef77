'use strict';
// The game without the network: once the page has started it, everything it
// needs to start again is kept here. The page registers this worker with the
// content-named files of its build in the address (?files=a,b,c), so a new
// build is a new worker, which keeps the new files and drops the old ones.
//
// Kept: the page, its content-named files, the manifest and the icons.
// Never kept: the ranking server's answers (ranking, registration, tickets,
// replays), which go to the network as they are and fail there when it is
// away; the game then says the server was not reached.

const here = new URL(self.location.href);
const files = (here.searchParams.get('files') || '').split(',').filter((name) => /^[\w.-]+$/.test(name));
const keep = 'korvamoss-' + (here.searchParams.get('build') || 'page');
const page = new URL('./', here).href;
const statics = ['manifest.json', 'icon-192.png', 'icon-512.png'].map((name) => new URL(name, here).href);
const contentNamed = /\.[0-9a-f]{8,}\.[a-z]+$/;
// A page asked for on a network that does not answer is taken from here
// after this long; a refused connection is taken from here at once.
const patienceMs = 4000;

self.addEventListener('install', (event) => {
  // The content-named files come from the browser's own cache when the page
  // has just loaded them; the page and the others are asked for again.
  const wanted = [page, ...statics].map((url) => new Request(url, { cache: 'no-cache' }))
    .concat(files.map((name) => new Request(new URL(name, here).href)));
  event.waitUntil(caches.open(keep).then((cache) => cache.addAll(wanted)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('korvamoss-') && name !== keep)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

function isThePage(url) {
  return url.href === page || url.href === page + 'index.html';
}

// The page from the network when it answers in time (and kept for next
// time), else the kept one.
async function pageFirstFromNetwork(request) {
  const cache = await caches.open(keep);
  const network = fetch(request).then((response) => {
    if (response.ok) cache.put(page, response.clone());
    return response;
  });
  network.catch(() => {});
  const late = new Promise((resolve) => setTimeout(resolve, patienceMs));
  try {
    const answer = await Promise.race([network, late]);
    if (answer) return answer;
  } catch (e) {
    // Refused or broken off: the kept page below.
  }
  const kept = await cache.match(page);
  return kept || network;
}

// Files that never change under their name: the kept copy, else the network.
async function keptFirst(request) {
  const cache = await caches.open(keep);
  const kept = await cache.match(request, { ignoreVary: true });
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) cache.put(request, response.clone());
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== here.origin || !url.pathname.startsWith(new URL(page).pathname)) return;
  if (request.mode === 'navigate' && isThePage(url)) {
    event.respondWith(pageFirstFromNetwork(request));
  } else if (contentNamed.test(url.pathname) || statics.includes(url.href)) {
    event.respondWith(keptFirst(request));
  }
});
