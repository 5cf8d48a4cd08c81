// Chromium (Debian's package) through playwright-core: headless, software WebGL 2, a
// fresh context (storage, service workers, cache) for every page, real touch events.
"use strict";
const { execFileSync } = require("child_process");
const { chromium } = require("playwright-core");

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

// With `gpuCompositing` the page is composited through the same software GPU as it draws
// with, as a phone composites with its GPU. Without it (the tests' default) the browser
// composites on the CPU and reads every drawn frame of the canvas back
// to the page's thread first: a wait no phone has, inside the task of every frame.
async function launch(extraArgs = [], { gpuCompositing = false } = {}) {
  const executablePath = findChromium();
  if (!executablePath) throw new Error("chromium is not on PATH");
  const flags = gpuCompositing ? CHROMIUM_FLAGS.filter((f) => f !== "--disable-gpu") : CHROMIUM_FLAGS;
  // Playwright starts every browser on a fresh, throw-away profile of its own.
  return chromium.launch({ executablePath, headless: true, args: [...flags, ...extraArgs] });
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

class ChromiumPage {
  constructor(context, page, device) {
    this.context = context;
    this.page = page; // the Playwright page, for what only this engine's driver can do
    this.touch = !!device.hasTouch;
  }
  onConsole(cb) {
    this.page.on("console", (m) => cb(m.type(), m.text()));
  }
  onPageError(cb) {
    this.page.on("pageerror", (e) => cb(e.message));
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
  screenshot(file) {
    return this.page.screenshot(file ? { path: file } : {});
  }
  tap(x, y) {
    return this.page.touchscreen.tap(x, y);
  }
  click(x, y) {
    return this.page.mouse.click(x, y);
  }
  swipe(from, to) {
    return swipe(this.page, from, to);
  }
  keyDown(key) {
    return this.page.keyboard.down(key);
  }
  keyUp(key) {
    return this.page.keyboard.up(key);
  }
  close() {
    return this.context.close();
  }
}

const engine = {
  name: "chromium",
  // What is missing to run this engine here, or null.
  missing() {
    return findChromium() ? null : "chromium is not installed";
  },
  async start() {
    const browser = await launch();
    return {
      browser,
      async newPage(device) {
        const context = await browser.newContext(device);
        return new ChromiumPage(context, await context.newPage(), device);
      },
      close: () => browser.close(),
    };
  },
};

module.exports = { engine, launch, swipe, findChromium, CHROMIUM_FLAGS };
