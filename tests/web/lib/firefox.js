// Firefox (Debian's firefox-esr) through puppeteer-core over WebDriver BiDi. Firefox gives
// WebGL 2 only in a window, so it runs in one on a private X display, with WebGL forced on
// (software rendering, no GPU here). A fresh profile for the run, a fresh user context
// (storage, service workers, cache) for every page; touches are real touch events.
"use strict";
const fs = require("fs");
const puppeteer = require("puppeteer-core");
const { startXvfb } = require("./harness");

// The keys by the names the tests use, where this driver names them otherwise.
const KEYS = { Space: " " };
const CANDIDATES = ["/usr/bin/firefox-esr", "/usr/bin/firefox"];

const PREFS = {
  "webgl.force-enabled": true,
  // Touch events as on a phone, so the driver's touch actions reach the page as touches.
  "dom.w3c_touch_events.enabled": 1,
  // These machines have no sound card: a stand-in device lets sound start as it would
  // on a phone, instead of staying suspended for want of an output.
  "media.cubeb.force_mock_context": true,
  "browser.shell.checkDefaultBrowser": false,
  "datareporting.policy.dataSubmissionEnabled": false,
};

function findFirefox() {
  return CANDIDATES.find((f) => fs.existsSync(f)) || null;
}

class FirefoxPage {
  constructor(context, page, device) {
    this.context = context;
    this.page = page;
    this.touch = !!device.hasTouch;
    // A desktop Firefox with touch events still has a fine pointer, so the page would pick
    // the keyboard: a phone's page is told it is touched.
    this.options = this.touch ? "&touch=1" : "";
  }
  onConsole(cb) {
    this.page.on("console", (m) => cb(m.type() === "warn" ? "warning" : m.type(), m.text()));
  }
  onPageError(cb) {
    this.page.on("pageerror", (e) => cb(e.message || String(e)));
  }
  goto(url) {
    return this.page.goto(url);
  }
  reload() {
    return this.page.reload();
  }
  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }
  async screenshot(file) {
    return Buffer.from(await this.page.screenshot(file ? { path: file } : {}));
  }
  tap(x, y) {
    return this.page.touchscreen.tap(x, y);
  }
  click(x, y) {
    return this.page.mouse.click(x, y);
  }
  async swipe(from, to, { steps = 8, stepMs = 16 } = {}) {
    const finger = await this.page.touchscreen.touchStart(from[0], from[1]);
    for (let i = 1; i <= steps; i++) {
      await new Promise((done) => setTimeout(done, stepMs));
      const t = i / steps;
      await finger.move(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t);
    }
    await finger.end();
  }
  keyDown(key) {
    return this.page.keyboard.down(KEYS[key] || key);
  }
  keyUp(key) {
    return this.page.keyboard.up(KEYS[key] || key);
  }
  close() {
    return this.context.close();
  }
}

const engine = {
  name: "firefox",
  missing() {
    return findFirefox() ? null : "firefox-esr is not installed";
  },
  async start() {
    const x = await startXvfb();
    let browser;
    try {
      browser = await puppeteer.launch({
        browser: "firefox",
        executablePath: findFirefox(),
        headless: false,
        protocol: "webDriverBiDi",
        extraPrefsFirefox: PREFS,
        env: { ...process.env, DISPLAY: x.display, MOZ_HEADLESS: "" },
      });
    } catch (e) {
      await x.close();
      throw e;
    }
    return {
      browser,
      async newPage(device) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        const { width, height } = device.viewport;
        await page.setViewport({ width, height, deviceScaleFactor: device.deviceScaleFactor || 1, hasTouch: !!device.hasTouch });
        return new FirefoxPage(context, page, device);
      },
      async close() {
        await browser.close().catch(() => {});
        await x.close();
      },
    };
  },
};

module.exports = { engine, findFirefox };
