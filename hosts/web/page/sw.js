// The page's service worker: every file the page needs is kept in a cache at the first visit, and
// each request goes to the network first and to the cache when the network is gone, so the page
// works offline once seen, and a new build reaches it as soon as the server has one.
const cacheName = 'retrace';
const files = [
  './', 'index.html', 'page.js', 'show.js', 'pacing.js', 'sound.js', 'touch.js', 'worklet.js', 'show-worker.js',
  'retrace.js', 'retrace.wasm', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(cacheName).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((cached) => cached ?? Response.error())),
  );
});
