// What the browser tests share whatever engine runs them: the web build served on a free
// local port, phone-sized screens, the game's trace read from the console (?trace=1
// prints one JSON line per game event), pictures judged from screenshots, and a private
// X display for the engines that need a window.
"use strict";
const fs = require("fs");
const path = require("path");
const http = require("http");
const { spawn } = require("child_process");
const { createServer } = require("../../../scripts/serve-web");
const { decodePng } = require("./png");
const { launch, swipe, findChromium } = require("./chromium");

const REPO = path.resolve(__dirname, "..", "..", "..");
const SITE = process.env.ERADASH_WEB_SITE || path.join(REPO, "build", "web", "site");

// A phone held upright: 390 x 844 CSS pixels at 3 device pixels each.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// The same shape at one device pixel: software rendering of long runs stays quick.
const SMALL_PHONE = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Test-only hooks put at the top of the page, before any of its own scripts run, chosen
// by the address so that a reload keeps them: `fault=refused|full` breaks storage the way
// browsers do, `stored=TEXT` is the settings document the page finds in storage,
// `standalone=1` makes the page an installed app, `pageconsole=1` keeps what the page
// writes on its console for drivers that cannot read it.
const PAGE_HOOKS = `<script>(function () {
  var q = new URLSearchParams(location.search), fault = q.get("fault");
  if (q.has("stored")) localStorage.setItem("eradash.settings", q.get("stored"));
  if (fault === "refused")
    Object.defineProperty(window, "localStorage", { configurable: true, get: function () {
      throw new DOMException("The operation is insecure.", "SecurityError"); } });
  if (fault === "full")
    Storage.prototype.setItem = function () {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError"); };
  // Counts the requests to keep the storage; standalone=1 plays an installed app.
  if (window.StorageManager && StorageManager.prototype.persist) {
    var persist = StorageManager.prototype.persist;
    window.__eradashPersistAsked = 0;
    StorageManager.prototype.persist = function () {
      window.__eradashPersistAsked++;
      return persist.apply(this, arguments);
    };
  }
  if (q.get("standalone") === "1") {
    var matchMedia = window.matchMedia;
    window.matchMedia = function (m) {
      if (!/display-mode: *standalone/.test(m)) return matchMedia.call(window, m);
      var none = function () {};
      return { matches: true, media: m, addEventListener: none, removeEventListener: none, addListener: none, removeListener: none };
    };
  }
  if (q.get("pageconsole") !== "1") return;
  var kept = window.__eradashConsole = [];
  ["log", "info", "warn", "error", "debug"].forEach(function (type) {
    var original = console[type];
    console[type] = function () {
      kept.push({ type: type === "warn" ? "warning" : type, text: Array.prototype.map.call(arguments, String).join(" ") });
      return original.apply(console, arguments);
    };
  });
  window.addEventListener("error", function (e) { kept.push({ type: "pageerror", text: String(e.message) }); });
  window.addEventListener("unhandledrejection", function (e) { kept.push({ type: "pageerror", text: String(e.reason) }); });
})();</script>`;

// Serves a build of the site on a free port of 127.0.0.1, exactly as scripts/serve-web
// does; with `hooks` the page itself comes with the test hooks above (the service worker
// then keeps that copy, so they survive offline).
function serve(root = SITE, { hooks = false } = {}) {
  const files = createServer(root).listeners("request")[0];
  const index = path.join(fs.realpathSync(root), "index.html");
  const server = http.createServer((req, res) => {
    const urlPath = (req.url || "/").split("?")[0];
    if (!hooks || req.method !== "GET" || (urlPath !== "/" && urlPath !== "/index.html")) return files(req, res);
    let html;
    try {
      html = fs.readFileSync(index, "utf8");
    } catch {
      res.writeHead(404);
      return res.end();
    }
    const body = Buffer.from(html.replace(/<head>/i, (head) => head + PAGE_HOOKS));
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-cache", "Content-Length": body.length });
    res.end(body);
  });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      resolve({ url, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// Everything one page says on its console: trace events and log lines, page errors. Takes
// an engine's page (onConsole/onPageError) or a Playwright page.
class PageWatch {
  constructor(page) {
    this.page = page;
    this.events = [];
    this.messages = [];
    this.errors = [];
    const onConsole = (type, text) => {
      if (type === "log" && text.startsWith("{")) {
        try {
          const e = JSON.parse(text);
          if (e && typeof e.event === "string") return this.events.push(e);
        } catch {
          // not a trace line: kept as a message below
        }
      }
      this.messages.push({ type, text });
      if (type === "error") this.errors.push(text);
    };
    const onPageError = (message) => this.errors.push("page error: " + message);
    if (typeof page.onConsole === "function") {
      page.onConsole(onConsole);
      page.onPageError(onPageError);
    } else {
      page.on("console", (m) => onConsole(m.type(), m.text()));
      page.on("pageerror", (e) => onPageError(e.message));
    }
  }

  of(event, match = {}) {
    return this.events.filter((e) => e.event === event && Object.entries(match).every(([k, v]) => e[k] === v));
  }

  warnings(pattern) {
    return this.messages.filter((m) => m.type === "warning" && pattern.test(m.text));
  }

  // Waits for a trace event that matches, appearing after `since` events were seen.
  async waitFor(event, match = {}, { timeout = 60000, since = 0 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const hit = this.events.slice(since).find((e) => e.event === event && Object.entries(match).every(([k, v]) => e[k] === v));
      if (hit) return hit;
      if (this.errors.length) throw new Error(`page failed while waiting for ${event}: ${this.errors.join(" | ")}`);
      if (Date.now() > deadline) {
        const last = this.events.slice(-5).map((e) => JSON.stringify(e)).join("\n  ");
        throw new Error(`no ${event} ${JSON.stringify(match)} within ${timeout} ms; last events:\n  ${last}`);
      }
      await sleep(50);
    }
  }

  reset() {
    this.events = [];
    this.messages = [];
  }
}

// Polls a page function (which may return a promise) until it gives true.
async function until(page, fn, arg, timeout = 30000) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(fn, arg))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
    await sleep(200);
  }
}

// How much of a screenshot is something other than one flat colour: the share of pixels
// away from the most common colour, and the number of distinct (coarse) colours. Also
// takes (page, png), as it once did.
function pictureStats(pageOrPng, maybePng) {
  const { width, height, channels, pixels } = decodePng(maybePng || pageOrPng);
  const counts = new Map();
  for (let i = 0; i < width * height; i += 7) {
    const p = i * channels;
    const [r, g, b] = channels >= 3 ? [pixels[p], pixels[p + 1], pixels[p + 2]] : [pixels[p], pixels[p], pixels[p]];
    const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  let top = 0, total = 0;
  for (const n of counts.values()) {
    top = Math.max(top, n);
    total += n;
  }
  return { width, height, colours: counts.size, offShare: total ? 1 - top / total : 0 };
}

// Screenshots go to build/web/screenshots, so a test run leaves the sources alone;
// ERADASH_WEB_SCREENSHOTS=docs refreshes the pictures of the documentation (those that
// are the documentation's: `forDocs`).
function screenshotPath(name, forDocs = true) {
  const chosen = forDocs && process.env.ERADASH_WEB_SCREENSHOTS;
  const dir = path.resolve(REPO, chosen || path.join("build", "web", "screenshots"));
  fs.mkdirSync(dir, { recursive: true });
  return path.join(dir, name);
}

// A private X server for an engine that draws WebGL 2 only in a window; gone with close().
function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let said = "", err = "";
    x.stderr.on("data", (d) => (err += d));
    x.on("error", (e) => reject(new Error(`Xvfb cannot start: ${e.message} (Debian package xvfb)`)));
    x.on("exit", (code) => reject(new Error(`Xvfb stopped (${code}): ${err.trim().split("\n").pop()}`)));
    x.stdio[3].on("data", (d) => {
      said += d;
      if (!said.includes("\n")) return;
      resolve({
        display: ":" + said.trim(),
        close: () =>
          new Promise((done) => {
            if (x.exitCode !== null) return done();
            x.removeAllListeners("exit");
            x.once("exit", done);
            x.kill();
          }),
      });
    });
  });
}

module.exports = {
  REPO,
  SITE,
  PHONE,
  SMALL_PHONE,
  sleep,
  serve,
  PageWatch,
  until,
  pictureStats,
  screenshotPath,
  startXvfb,
  // Chromium's, as the start-up tests use them.
  launch,
  swipe,
  findChromium,
};
