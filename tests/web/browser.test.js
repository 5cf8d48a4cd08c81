// The web build in a real browser: headless Chromium on a phone-sized screen with touch,
// driven like a player would, the game watched through its trace on the console.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { SITE, PHONE, SMALL_PHONE, launch, serve, PageWatch, pictureStats, swipe, screenshotPath } = require("./lib/harness");

let browser, server;

before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, "index.html")), `${SITE} has no web build (scripts/web-build)`);
  browser = await launch();
  server = await serve();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

async function openPage(device, query = "?trace=1", setup) {
  const context = await browser.newContext(device);
  if (setup) await setup(context);
  const page = await context.newPage();
  const watch = new PageWatch(page);
  await page.goto(server.url + query);
  return { context, page, watch };
}

// Polls a page function (which may return a promise) until it gives true.
async function until(page, fn, arg, timeout = 30000) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(fn, arg))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
    await page.waitForTimeout(200);
  }
}

function assertNoErrors(watch) {
  assert.deepEqual(watch.errors, [], "the console shows errors");
}

async function assertDrawn(page, what) {
  const stats = await pictureStats(page, await page.screenshot());
  // A blank or single-colour canvas has one colour and nothing off it.
  assert.ok(stats.colours >= 40 && stats.offShare > 0.2, `${what} looks blank: ${JSON.stringify(stats)}`);
}

// The player's sideways position from its once-a-second trace, after `since` events.
async function nextPlayerX(watch, since) {
  return (await watch.waitFor("player", {}, { since, timeout: 15000 })).x;
}

describe("web build on a phone", () => {
  test("loads, draws, starts on a tap, steers by swipes, pauses while hidden", async () => {
    const { context, page, watch } = await openPage(PHONE);
    try {
      await watch.waitFor("state", { state: "Waiting" });
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });

      // Drawing-buffer pixels: CSS size x devicePixelRatio, capped at 2.
      const size = await page.evaluate(() => {
        const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
        return { w: c.width, h: c.height, cssW: r.width, cssH: r.height };
      });
      assert.equal(size.w, Math.round(size.cssW * 2));
      assert.equal(size.h, Math.round(size.cssH * 2));
      assert.equal(size.cssW, PHONE.viewport.width, "a phone's canvas fills the screen");

      await page.waitForTimeout(500); // the popup fades in
      await page.screenshot({ path: screenshotPath("web-phone-start.png") });
      await assertDrawn(page, "the start screen");

      // Phones start sound only from a tap that ends on the page.
      assert.equal(await page.evaluate(() => Module.eradashAudioState()), "suspended");
      await page.touchscreen.tap(195, 560);
      await watch.waitFor("state", { state: "Playing" });
      await until(page, () => Module.eradashAudioState() === "running", undefined, 5000);

      let mark = watch.events.length;
      const x0 = await nextPlayerX(watch, mark);
      mark = watch.events.length;
      await swipe(page, [120, 600], [300, 600]);
      await watch.waitFor("player", {}, { since: mark });
      const x1 = await nextPlayerX(watch, watch.events.length);
      assert.ok(x1 > x0 + 0.3, `a swipe to the right moves the runner right: x ${x0} -> ${x1}`);

      await swipe(page, [300, 600], [80, 600]);
      await watch.waitFor("player", {}, { since: watch.events.length });
      const x2 = await nextPlayerX(watch, watch.events.length);
      assert.ok(x2 < x1 - 0.3, `a swipe to the left moves the runner left: x ${x1} -> ${x2}`);
      await page.screenshot({ path: screenshotPath("web-phone-run.png") });
      await assertDrawn(page, "the run");

      // Turned sideways: the drawing buffer follows, the game stays a portrait column.
      await page.setViewportSize({ width: 844, height: 390 });
      await page.waitForTimeout(300);
      const turned = await page.evaluate(() => {
        const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
        return { w: c.width, h: c.height, cssW: r.width, cssH: r.height };
      });
      assert.ok(Math.abs(turned.cssW - (390 * 9) / 16) < 1 && turned.cssH === 390, JSON.stringify(turned));
      assert.equal(turned.w, Math.round(turned.cssW * 2));
      assert.equal(turned.h, 780);
      await page.setViewportSize(PHONE.viewport);

      // Hidden for two seconds: the game's clock stands still meanwhile, sound stops, and
      // the first frame back does not count the time away.
      const clock = () => page.evaluate(() => Module.eradashGameTime());
      const setHidden = (hidden) =>
        page.evaluate((h) => {
          if (h) {
            Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
            Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
          } else {
            delete document.hidden;
            delete document.visibilityState;
          }
          document.dispatchEvent(new Event("visibilitychange"));
        }, hidden);
      await setHidden(true);
      const hiddenAt = await clock();
      await until(page, () => Module.eradashAudioState() === "suspended", undefined, 3000); // no sound while hidden
      await page.waitForTimeout(2000);
      assert.equal(await clock(), hiddenAt, "no game time passes while the page is hidden");
      await setHidden(false);
      const shownAt = Date.now();
      await page.waitForTimeout(500);
      const away = (await clock()) - hiddenAt, awake = (Date.now() - shownAt) / 1000;
      assert.ok(away <= awake + 0.15, `the clock went on from where it stopped: ${away} s of game time in ${awake} s`);
      assert.ok(away > 0, "the game runs again");
      await until(page, () => Module.eradashAudioState() === "running", undefined, 3000); // sound is back
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });

  test("the bot's touches reach the finish; a reload keeps the level and the coins", async () => {
    const { context, page, watch } = await openPage(SMALL_PHONE, "?trace=1&bot=1&outcome=love");
    try {
      const result = await watch.waitFor("bot_level", {}, { timeout: 240000 });
      assert.equal(result.outcome, "love", `the bot aimed for a perfect ending: ${JSON.stringify(result)}`);
      await watch.waitFor("state", { state: "Win" });
      assert.ok(watch.of("analytics", { name: "Level 1 Completed!" }).length === 1);
      await page.screenshot({ path: screenshotPath("web-phone-finish.png") });
      const coins = result.coins;
      assert.ok(coins >= 300, `a perfect ending pays 300 coins: ${coins}`);

      watch.reset();
      await page.reload();
      await watch.waitFor("state", { state: "Waiting" });
      assert.ok(watch.of("analytics", { name: "Level 2 Started!" }).length === 1, "the next level starts after a reload");
      const money = watch.of("money");
      assert.ok(money.length > 0 && money[0].money === coins, `the coins survive the reload: ${JSON.stringify(money[0])}`);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("eradash.settings")));
      assert.equal(stored.ints.CurrentLevel, 2);
      assert.equal(stored.ints.Money, coins);
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });

  // Site data blocked (reaching localStorage throws) and a full quota (every write
  // throws): the game plays on from memory and says so once, however often it saves.
  const STORAGE_FAULTS = [
    {
      name: "refused",
      warning: /does not allow stored settings \(SecurityError\)/,
      script: () => {
        Object.defineProperty(window, "localStorage", {
          configurable: true,
          get() {
            throw new DOMException("The operation is insecure.", "SecurityError");
          },
        });
      },
    },
    {
      name: "full",
      warning: /Could not store settings: the browser's storage is full/,
      script: () => {
        Storage.prototype.setItem = function () {
          throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        };
      },
    },
  ];
  for (const fault of STORAGE_FAULTS) {
    test(`with storage ${fault.name} the game still plays, from memory, with one warning`, async () => {
      const { context, page, watch } = await openPage(SMALL_PHONE, "?trace=1", (c) => c.addInitScript(fault.script));
      try {
        await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
        await page.waitForTimeout(400);
        // The music switch is stored at once: two switches, two writes.
        for (let i = 0; i < 2; i++) {
          const mark = watch.events.length;
          await page.touchscreen.tap(32, 38);
          await watch.waitFor("button", { method: "ToggleMusic" }, { since: mark, timeout: 10000 });
        }
        await page.touchscreen.tap(180, 500);
        await watch.waitFor("state", { state: "Playing" });
        await watch.waitFor("player", {}, { since: watch.events.length });
        const warnings = watch.messages.filter((m) => m.type === "warning" && /settings/i.test(m.text));
        assert.equal(warnings.length, 1, `one warning about storage: ${JSON.stringify(warnings)}`);
        assert.match(warnings[0].text, fault.warning);
        assertNoErrors(watch);
      } finally {
        await context.close();
      }
    });
  }

  test("the graphics context is rebuilt after the browser takes it away", async () => {
    const { context, page, watch } = await openPage(SMALL_PHONE);
    try {
      await watch.waitFor("state", { state: "Waiting" });
      await page.evaluate(() => {
        const gl = document.getElementById("canvas").getContext("webgl2");
        window.loser = gl.getExtension("WEBGL_lose_context");
        window.loser.loseContext();
      });
      await page.waitForTimeout(300);
      await page.evaluate(() => window.loser.restoreContext());
      await page.waitForTimeout(800);
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
      await page.touchscreen.tap(180, 500);
      await watch.waitFor("state", { state: "Playing" });
      await assertDrawn(page, "the game after the context came back");
      assert.equal(watch.warnings(/graphics context was lost/).length, 1);
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });

  test("plays offline after the first visit", async () => {
    const { context, page, watch } = await openPage(SMALL_PHONE);
    try {
      await watch.waitFor("scene", { scene: "Level 1" });
      await until(page, () => !!navigator.serviceWorker.controller);
      const version = fs.readFileSync(path.join(SITE, "version.txt"), "utf8").trim();
      assert.deepEqual(await page.evaluate(() => caches.keys()), ["eradash-" + version]);

      await context.setOffline(true);
      watch.reset();
      await page.reload();
      await watch.waitFor("state", { state: "Waiting" });
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
      await page.touchscreen.tap(180, 500);
      await watch.waitFor("state", { state: "Playing" });
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });

  test("a new version installs beside the running one and takes over between visits", async () => {
    // A copy of the build, so that a new version can be published in its place.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "eradash-site-"));
    fs.cpSync(SITE, dir, { recursive: true });
    const own = await serve(dir);
    const context = await browser.newContext(SMALL_PHONE);
    try {
      const page = await context.newPage();
      const watch = new PageWatch(page);
      await page.goto(own.url + "?trace=1");
      await watch.waitFor("scene", { scene: "Level 1" });
      await until(page, () => !!navigator.serviceWorker.controller);
      const oldVersion = fs.readFileSync(path.join(dir, "version.txt"), "utf8").trim();

      const newVersion = "0123456789abcdef";
      for (const f of ["index.html", "sw.js", "version.txt"]) {
        const file = path.join(dir, f);
        fs.writeFileSync(file, fs.readFileSync(file, "utf8").split(oldVersion).join(newVersion));
      }
      // This visit still runs the old version from its cache, whole; once it has
      // everything, the new worker takes over and the old cache goes.
      watch.reset();
      await page.reload();
      await watch.waitFor("state", { state: "Waiting" });
      assert.ok((await page.content()).includes(oldVersion), "a running visit keeps its version");
      // Under automation Chromium takes up to a minute to look at the new worker.
      const t0 = Date.now();
      await until(page, (v) => caches.keys().then((k) => k.length === 1 && k[0] === "eradash-" + v), newVersion, 150000);
      console.log(`# the new version took over after ${((Date.now() - t0) / 1000).toFixed(1)} s`);

      watch.reset();
      await page.reload();
      await watch.waitFor("state", { state: "Waiting" });
      assert.ok((await page.content()).includes(newVersion), "the next visit runs the new version");
      assertNoErrors(watch);
    } finally {
      await context.close();
      await own.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("when the game cannot start", () => {
  // Each case breaks one thing the game needs; the page must say what, not hang on its bar.
  const CASES = [
    {
      name: "no WebGL 2",
      browserArgs: ["--disable-webgl"],
      says: /WebGL 2 is not available/,
      logged: /WebGL 2 is not available/,
    },
    {
      name: "the game's code does not download",
      setup: (context) => context.route("**/eradash.wasm*", (route) => route.abort()),
      says: /could not be downloaded/,
      logged: /could not be downloaded/,
    },
  ];
  for (const c of CASES) {
    test(`${c.name}: the page says so`, async () => {
      const own = c.browserArgs ? await launch(c.browserArgs) : null;
      const context = await (own || browser).newContext(SMALL_PHONE);
      try {
        if (c.setup) await c.setup(context);
        const page = await context.newPage();
        const watch = new PageWatch(page);
        await page.goto(server.url);
        await page.waitForFunction(() => document.getElementById("loading").classList.contains("failed"), null, {
          timeout: 30000,
        });
        assert.match(await page.textContent("#status"), c.says);
        assert.ok(watch.errors.some((e) => c.logged.test(e)), `the console tells why: ${JSON.stringify(watch.errors)}`);
      } finally {
        await context.close();
        if (own) await own.close();
      }
    });
  }
});

describe("web build on a computer", () => {
  test("a portrait column; a click starts, the arrow keys steer and never scroll the page", async () => {
    const { context, page, watch } = await openPage({ viewport: { width: 1000, height: 700 } });
    try {
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
      const box = await page.evaluate(() => document.getElementById("canvas").getBoundingClientRect().toJSON());
      assert.ok(Math.abs(box.width - (700 * 9) / 16) < 2 && box.height === 700, `portrait canvas: ${JSON.stringify(box)}`);
      await page.screenshot({ path: screenshotPath("web-desktop.png") });

      await page.mouse.click(box.x + box.width / 2, 400);
      await watch.waitFor("state", { state: "Playing" });
      await page.evaluate(() => {
        window.keysLetThrough = 0;
        window.addEventListener("keydown", (e) => { if (!e.defaultPrevented) window.keysLetThrough++; });
      });
      const x0 = await nextPlayerX(watch, watch.events.length);
      await page.keyboard.down("ArrowLeft");
      await page.waitForTimeout(600);
      await page.keyboard.up("ArrowLeft");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Space");
      await watch.waitFor("player", {}, { since: watch.events.length });
      const x1 = await nextPlayerX(watch, watch.events.length);
      assert.ok(x1 < x0 - 0.3, `holding the left arrow moves the runner left: x ${x0} -> ${x1}`);
      assert.equal(await page.evaluate(() => window.keysLetThrough), 0, "the game's keys reach the page's default handling");
      assert.equal(await page.evaluate(() => window.scrollY), 0);
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });
});
