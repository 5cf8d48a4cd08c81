// Era Dash offline play: every file of one version in one cache. A new version installs
// beside the running one and takes over only when the page says it has loaded all it
// needs, so a page never mixes the files of two versions.
"use strict";
const VERSION = "__ERADASH_VERSION__";
const FILES = __ERADASH_FILES__;
const CACHE = "eradash-" + VERSION;

self.addEventListener("install", (event) => {
  // "no-cache" revalidates with the server: files the page has just downloaded come back
  // as 304 from the browser's cache instead of a second download.
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: "no-cache" }))))
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const key of await caches.keys()) if (key.startsWith("eradash-") && key !== CACHE) await caches.delete(key);
      await self.clients.claim();
    })()
  );
});

self.addEventListener("message", (event) => {
  if (event.data && event.data.type === "eradash-take-over") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      // The page's options (?trace=1 ...) do not make another page.
      const hit = await cache.match(request, { ignoreSearch: true });
      return hit || fetch(request);
    })()
  );
});
