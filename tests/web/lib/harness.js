// What the browser tests share: the system's Chromium started for a closed network, the
// web build served on a free local port, a phone's viewport with touch, and the game's
// trace read from the console (?trace=1 prints one JSON line per game event).
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { chromium } = require("playwright-core");
const { createServer } = require("../../../scripts/serve-web");

const REPO = path.resolve(__dirname, "..", "..", "..");
const SITE = process.env.ERADASH_WEB_SITE || path.join(REPO, "build", "web", "site");

// Software WebGL 2 (SwiftShader through ANGLE): the machines have no GPU.
const CHROMIUM_FLAGS = [
  "--headless",
  "--disable-gpu",
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--disable-quic",
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-features=Translate,MediaRouter,OptimizationHints",
];

// A phone held upright: 390 x 844 CSS pixels at 3 device pixels each.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// The same shape at one device pixel: software rendering of long runs stays quick.
const SMALL_PHONE = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // try the next name
    }
  }
  return null;
}

async function launch(extraArgs = []) {
  const executablePath = findChromium();
  if (!executablePath) throw new Error("chromium is not on PATH");
  // Playwright starts every browser on a fresh, throw-away profile of its own, and every
  // context below is a separate, empty one (storage, service workers, cache).
  return chromium.launch({ executablePath, headless: true, args: [...CHROMIUM_FLAGS, ...extraArgs] });
}

function serve(root = SITE) {
  return new Promise((resolve, reject) => {
    const server = createServer(root);
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      resolve({ url, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// Everything one page says on its console: trace events and log lines, page errors.
class PageWatch {
  constructor(page) {
    this.page = page;
    this.events = [];
    this.messages = [];
    this.errors = [];
    page.on("console", (m) => {
      const text = m.text();
      if (m.type() === "log" && text.startsWith("{")) {
        try {
          const e = JSON.parse(text);
          if (e && typeof e.event === "string") return this.events.push(e);
        } catch {
          // not a trace line: kept as a message below
        }
      }
      this.messages.push({ type: m.type(), text });
      if (m.type() === "error") this.errors.push(text);
    });
    page.on("pageerror", (e) => this.errors.push("page error: " + e.message));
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
      await this.page.waitForTimeout(50);
    }
  }

  reset() {
    this.events = [];
    this.messages = [];
  }
}

// How much of a screenshot is something other than one flat colour: the share of pixels
// away from the most common colour, and the number of distinct (coarse) colours.
async function pictureStats(page, png) {
  const b64 = png.toString("base64");
  return page.evaluate(async (data) => {
    const blob = await (await fetch("data:image/png;base64," + data)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const px = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const counts = new Map();
    for (let i = 0; i < px.length; i += 4 * 7) {
      const key = ((px[i] >> 4) << 8) | ((px[i + 1] >> 4) << 4) | (px[i + 2] >> 4);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    let top = 0, total = 0;
    for (const n of counts.values()) {
      top = Math.max(top, n);
      total += n;
    }
    return { colours: counts.size, offShare: 1 - top / total };
  }, b64);
}

// A finger dragged across the screen through real touch events (CSS pixels).
async function swipe(page, from, to, { steps = 8, stepMs = 16 } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const point = (x, y) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point(from[0], from[1]) });
  for (let i = 1; i <= steps; i++) {
    await page.waitForTimeout(stepMs);
    const t = i / steps;
    await cdp.send("Input.dispatchTouchEvent", {
      type: "touchMove",
      touchPoints: point(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t),
    });
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

// Screenshots go to build/web/screenshots, so a test run leaves the sources alone;
// ERADASH_WEB_SCREENSHOTS=docs refreshes the pictures of the documentation.
function screenshotPath(name) {
  const dir = path.resolve(REPO, process.env.ERADASH_WEB_SCREENSHOTS || path.join("build", "web", "screenshots"));
  fs.mkdirSync(dir, { recursive: true });
  return path.join(dir, name);
}

module.exports = { REPO, SITE, PHONE, SMALL_PHONE, launch, serve, PageWatch, pictureStats, swipe, screenshotPath, findChromium };
