// The web build in real browsers: the same scenarios played in the three engines that
// phones and computers run (Chromium, Firefox, WebKit), each through its own driver
// (lib/chromium.js, lib/firefox.js, lib/webkit.js), on a phone-sized screen, driven as a
// player would, the game watched through its trace on the console. What only one
// driver can do (network faults, a browser started without WebGL) is tested there.
//   ERADASH_WEB_ENGINES=firefox,webkit node --test browser.test.js   (default: all three)
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { SITE, PHONE, SMALL_PHONE, sleep, serve, PageWatch, until, pictureStats, screenshotPath } = require("./lib/harness");
const { launch } = require("./lib/chromium");

const ENGINES = {
  chromium: require("./lib/chromium").engine,
  firefox: require("./lib/firefox").engine,
  webkit: require("./lib/webkit").engine,
};
const chosen = (process.env.ERADASH_WEB_ENGINES || "chromium,firefox,webkit").split(",").map((s) => s.trim()).filter(Boolean);
for (const name of chosen) if (!ENGINES[name]) throw new Error(`unknown engine ${name} in ERADASH_WEB_ENGINES`);
const CI = process.env.CI === "true" || process.env.CI === "1";

// WebKitGTK's window cannot be as narrow as a phone; 450 x 800 is a phone's 9:16 all the same.
const PHONE_OF = { chromium: PHONE, firefox: SMALL_PHONE, webkit: { viewport: { width: 450, height: 800 } } };
const COMPUTER = { viewport: { width: 1000, height: 700 } };

let server;
before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, "index.html")), `${SITE} has no web build (scripts/web-build)`);
  server = await serve(SITE, { hooks: true });
});
after(async () => {
  if (server) await server.close();
});

function assertNoErrors(watch) {
  assert.deepEqual(watch.errors, [], "the console shows errors");
}

async function assertDrawn(page, what, file) {
  const stats = pictureStats(await page.screenshot(file));
  // A blank or single-colour canvas has one colour and nothing off it.
  assert.ok(stats.colours >= 40 && stats.offShare > 0.2, `${what} looks blank: ${JSON.stringify(stats)}`);
}

// The player's sideways position from its once-a-second trace, after `since` events.
async function nextPlayerX(watch, since) {
  return (await watch.waitFor("player", {}, { since, timeout: 15000 })).x;
}

// The position after each steer in turn (a second or so apart, read from the trace),
// the first one before any: steers follow each other at once, as a player's do.
async function positions(watch, steers) {
  const xs = [await nextPlayerX(watch, watch.events.length)];
  for (const steer of steers) {
    const mark = watch.events.length;
    await steer();
    await watch.waitFor("player", {}, { since: mark });
    xs.push(await nextPlayerX(watch, watch.events.length));
  }
  return xs;
}

const canvasBox = (page) =>
  page.evaluate(() => {
    const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, x: r.x, y: r.y, cssW: r.width, cssH: r.height, ratio: window.devicePixelRatio };
  });

// Where screenshots of an engine go: Chromium's are the documentation's pictures.
const shot = (engine, name) =>
  engine === "chromium" ? screenshotPath(`web-${name}.png`) : screenshotPath(`web-${engine}-${name}.png`, false);

function engineTests(name, engine) {
  let browser, started;
  // A test of a page, run once more in an engine whose own fault it met (lib/webkit.js).
  const pageTest = (title, ...rest) => {
    const fn = rest.pop();
    return test(title, ...rest, engine.retryingEngineFault ? engine.retryingEngineFault(title, fn) : fn);
  };
  before(async () => {
    started = Date.now();
    browser = await engine.start();
  });
  after(async () => {
    if (browser) await browser.close();
    console.log(`# ${name}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  });

  async function openPage(device, query = "?trace=1") {
    const page = await browser.newPage(device);
    const watch = new PageWatch(page);
    await page.goto(server.url + query + (page.options || ""));
    return { page, watch };
  }

  const PHONE_VIEW = PHONE_OF[name];
  const start = (page, x, y) => (page.touch ? page.tap(x, y) : page.click(x, y));

  pageTest("phone: draws; a tap starts the level and sound; swipes or keys steer; a hidden page rests", async () => {
    const { page, watch } = await openPage(PHONE_VIEW);
    try {
      await watch.waitFor("state", { state: "Waiting" });
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });

      // Drawing-buffer pixels: CSS size x devicePixelRatio, capped at 2.
      const size = await canvasBox(page);
      const ratio = Math.min(size.ratio, 2);
      assert.equal(size.w, Math.round(size.cssW * ratio), JSON.stringify(size));
      assert.equal(size.h, Math.round(size.cssH * ratio), JSON.stringify(size));
      assert.equal(size.cssW, PHONE_VIEW.viewport.width, "a phone's canvas fills the screen");

      await sleep(500); // the popup fades in
      await assertDrawn(page, "the start screen", shot(name, "phone-start"));
      // A tab never asks to keep its storage (Firefox would prompt in front of the game).
      assert.ok(!(await page.evaluate(() => window.__eradashPersistAsked)), "a tab asked to keep its storage");

      // Sound starts only from the first tap (or click) on the page.
      assert.equal(await page.evaluate(() => Module.eradashAudioState()), "suspended");
      await start(page, size.x + size.cssW / 2, size.y + size.cssH * 0.66);
      await watch.waitFor("state", { state: "Playing" });
      await until(page, () => Module.eradashAudioState() === "running", undefined, 5000);

      const w = size.cssW, y = size.y + size.cssH * 0.7;
      // This driver sends no touches (see lib/) where the page took the keyboard.
      const hold = (key) => async () => {
        await page.keyDown(key);
        await sleep(600);
        await page.keyUp(key);
      };
      const how = page.touch ? "a swipe" : "holding the arrow";
      const [x0, x1, x2] = await positions(
        watch,
        page.touch
          ? [() => page.swipe([w * 0.3, y], [w * 0.77, y]), () => page.swipe([w * 0.77, y], [w * 0.2, y])]
          : [hold("ArrowRight"), hold("ArrowLeft")]
      );
      assert.ok(x1 > x0 + 0.3, `${how} to the right moves the runner right: x ${x0} -> ${x1}`);
      assert.ok(x2 < x1 - 0.3, `${how} to the left moves the runner left: x ${x1} -> ${x2}`);
      await assertDrawn(page, "the run", shot(name, "phone-run"));

      // Put away (a hidden tab, or a page the browser keeps for the back button): the
      // game's clock stands still meanwhile, sound stops, and coming back neither counts
      // the time away nor stays stopped. Engines differ in which events they send.
      const clock = () => page.evaluate(() => Module.eradashGameTime());
      const AWAY = [
        {
          how: "a hidden tab (visibilitychange)",
          away: () => {
            Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
            Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
            document.dispatchEvent(new Event("visibilitychange"));
          },
          back: () => {
            delete document.hidden;
            delete document.visibilityState;
            document.dispatchEvent(new Event("visibilitychange"));
          },
        },
        {
          how: "kept for the back button (pagehide, then pageshow without visibilitychange)",
          away: () => window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: true })),
          back: () => window.dispatchEvent(new PageTransitionEvent("pageshow", { persisted: true })),
        },
      ];
      for (const a of AWAY) {
        await page.evaluate(a.away);
        const awayAt = await clock();
        await until(page, () => Module.eradashAudioState() === "suspended", undefined, 3000);
        await sleep(1500);
        assert.equal(await clock(), awayAt, `no game time passes while ${a.how}`);
        await page.evaluate(a.back);
        const backAt = Date.now();
        await sleep(500);
        const passed = (await clock()) - awayAt, real = (Date.now() - backAt) / 1000;
        assert.ok(passed > 0, `the game runs again after ${a.how}`);
        assert.ok(passed <= real + 0.15, `after ${a.how} the clock went on from where it stopped: ${passed} s in ${real} s`);
        await until(page, () => Module.eradashAudioState() === "running", undefined, 3000);
      }
      assertNoErrors(watch);
    } finally {
      await page.close();
    }
  });

  pageTest("the bot reaches the finish; a reload keeps the level and the coins; an installed game asks to keep them", async () => {
    // Played as an installed app, which asks once to keep its storage where the engine
    // lets a page ask.
    const { page, watch } = await openPage(name === "chromium" ? SMALL_PHONE : PHONE_VIEW, "?trace=1&bot=1&outcome=love&standalone=1");
    try {
      await watch.waitFor("state", { state: "Waiting" });
      await until(page, () => !navigator.storage || window.__eradashPersistAsked > 0, undefined, 5000);
      assert.equal(await page.evaluate(() => window.__eradashPersistAsked), await page.evaluate(() => (navigator.storage ? 1 : undefined)));
      const result = await watch.waitFor("bot_level", {}, { timeout: 240000 });
      assert.equal(result.outcome, "love", `the bot aimed for a perfect ending: ${JSON.stringify(result)}`);
      await watch.waitFor("state", { state: "Win" });
      assert.equal(watch.of("analytics", { name: "Level 1 Completed!" }).length, 1);
      await sleep(300);
      await page.screenshot(shot(name, "phone-finish"));
      const coins = result.coins;
      assert.ok(coins >= 300, `a perfect ending pays 300 coins: ${coins}`);

      watch.reset();
      await page.reload();
      await watch.waitFor("state", { state: "Waiting" });
      await watch.waitFor("analytics", { name: "Level 2 Started!" }, { timeout: 10000 });
      assert.equal(watch.of("analytics", { name: "Level 1 Started!" }).length, 0, "a reload starts the next level, not the first");
      const money = await watch.waitFor("money", {}, { timeout: 10000 });
      assert.equal(money.money, coins, `the coins survive the reload: ${JSON.stringify(money)}`);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("eradash.settings")));
      assert.equal(stored.ints.CurrentLevel, 2);
      assert.equal(stored.ints.Money, coins);
      assertNoErrors(watch);
    } finally {
      await page.close();
    }
  });

  // Site data blocked (reaching localStorage throws) and a full quota (every write
  // throws): the game plays on from memory and says so once, however often it saves.
  const STORAGE_FAULTS = [
    { fault: "refused", warning: /does not allow stored settings \(SecurityError\)/ },
    { fault: "full", warning: /Could not store settings: the browser's storage is full/ },
  ];
  for (const { fault, warning } of STORAGE_FAULTS) {
    pageTest(`with storage ${fault} the game still plays, from memory, with one warning`, async () => {
      const { page, watch } = await openPage(PHONE_VIEW, `?trace=1&fault=${fault}`);
      try {
        await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
        await sleep(400);
        const box = await canvasBox(page);
        // The music switch (top left) is stored at once: two switches, two writes.
        for (let i = 0; i < 2; i++) {
          const mark = watch.events.length;
          await start(page, box.x + box.cssW * 0.089, box.y + box.cssH * 0.051);
          await watch.waitFor("button", { method: "ToggleMusic" }, { since: mark, timeout: 10000 });
        }
        await start(page, box.x + box.cssW / 2, box.y + box.cssH * 0.68);
        await watch.waitFor("state", { state: "Playing" });
        await watch.waitFor("player", {}, { since: watch.events.length });
        const warnings = watch.messages.filter((m) => m.type === "warning" && /settings/i.test(m.text));
        assert.equal(warnings.length, 1, `one warning about storage: ${JSON.stringify(warnings)}`);
        assert.match(warnings[0].text, warning);
        assertNoErrors(watch);
      } finally {
        await page.close();
      }
    });
  }

  // A stored document that cannot be read (torn by a crash, or not ours) is kept under a
  // key of its own, never removed unkept: the game starts afresh and says where it went.
  pageTest("an unreadable stored document is kept under another key and the game starts afresh", async () => {
    const torn = '{"version":1,"ints":{"CurrentLevel":4,"Money":';
    const { page, watch } = await openPage(PHONE_VIEW, `?trace=1&stored=${encodeURIComponent(torn)}`);
    try {
      await watch.waitFor("state", { state: "Waiting" });
      await watch.waitFor("analytics", { name: "Level 1 Started!" }, { timeout: 10000 });
      const kept = await page.evaluate(() =>
        Object.keys(localStorage)
          .filter((k) => k.startsWith("eradash.settings.unreadable-"))
          .map((k) => ({ key: k, text: localStorage.getItem(k) })),
      );
      assert.equal(kept.length, 1, `one copy kept: ${JSON.stringify(kept)}`);
      assert.equal(kept[0].text, torn, "the copy holds the document as it was");
      const warnings = watch.warnings(/unreadable/);
      assert.equal(warnings.length, 1, `one warning: ${JSON.stringify(warnings)}`);
      assert.ok(warnings[0].text.includes(kept[0].key), `the warning names the copy: ${warnings[0].text}`);
    } finally {
      await page.close();
    }
  });

  pageTest("the graphics context is rebuilt after the browser takes it away", async () => {
    const { page, watch } = await openPage(PHONE_VIEW);
    try {
      await watch.waitFor("state", { state: "Waiting" });
      await page.evaluate(() => {
        const gl = document.getElementById("canvas").getContext("webgl2");
        window.loser = gl.getExtension("WEBGL_lose_context");
        window.loser.loseContext();
      });
      await sleep(300);
      await page.evaluate(() => window.loser.restoreContext());
      await sleep(800);
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
      const box = await canvasBox(page);
      await start(page, box.x + box.cssW / 2, box.y + box.cssH * 0.68);
      await watch.waitFor("state", { state: "Playing" });
      await assertDrawn(page, "the game after the context came back");
      assert.equal(watch.warnings(/graphics context was lost/).length, 1);
      assertNoErrors(watch);
    } finally {
      await page.close();
    }
  });

  // The keyboard on a computer. WebKit's phone view above already played by keyboard.
  pageTest("computer: a portrait column; a click starts, the arrow keys steer and never scroll the page", { skip: !PHONE_VIEW.hasTouch && "the phone view played by keyboard already" }, async () => {
    const { page, watch } = await openPage(COMPUTER);
    try {
      await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
      const box = await canvasBox(page);
      assert.ok(Math.abs(box.cssW - (700 * 9) / 16) < 2 && box.cssH === 700, `portrait canvas: ${JSON.stringify(box)}`);
      await page.screenshot(shot(name, "desktop"));

      await page.click(box.x + box.cssW / 2, 400);
      await watch.waitFor("state", { state: "Playing" });
      await page.evaluate(() => {
        window.keysLetThrough = 0;
        window.addEventListener("keydown", (e) => {
          if (!e.defaultPrevented) window.keysLetThrough++;
        });
      });
      const [x0, x1] = await positions(watch, [
        async () => {
          await page.keyDown("ArrowLeft");
          await sleep(600);
          await page.keyUp("ArrowLeft");
          for (const key of ["ArrowDown", "Space"]) {
            await page.keyDown(key);
            await page.keyUp(key);
          }
        },
      ]);
      assert.ok(x1 < x0 - 0.3, `holding the left arrow moves the runner left: x ${x0} -> ${x1}`);
      assert.equal(await page.evaluate(() => window.keysLetThrough), 0, "the game's keys reach the page's default handling");
      assert.equal(await page.evaluate(() => window.scrollY), 0);
      assertNoErrors(watch);
    } finally {
      await page.close();
    }
  });
}

for (const name of chosen) {
  const engine = ENGINES[name];
  const missing = engine.missing();
  describe(`in ${name}`, () => {
    if (missing && CI) {
      test("the engine is installed", () => {
        assert.fail(`${missing}: scripts/deps --install brings it`);
      });
    } else if (missing) {
      test(`in ${name}`, { skip: `${missing} (scripts/deps --install brings it)` }, () => {});
    } else {
      engineTests(name, engine);
    }
  });
}

// What only Chromium's driver can do: take the network away, change the files under a
// running page, start a browser without WebGL.
const extrasSkipped = !chosen.includes("chromium") ? "chromium is not chosen" : ENGINES.chromium.missing() || false;
describe("in chromium, with its driver's extras", { skip: extrasSkipped }, () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    if (browser) await browser.close();
  });

  test("a phone turned sideways: the drawing buffer follows, the game stays a portrait column", async () => {
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      const watch = new PageWatch(page);
      await page.goto(server.url + "?trace=1");
      await watch.waitFor("state", { state: "Waiting" });
      await page.setViewportSize({ width: 844, height: 390 });
      await sleep(300);
      const turned = await canvasBox(page);
      assert.ok(Math.abs(turned.cssW - (390 * 9) / 16) < 1 && turned.cssH === 390, JSON.stringify(turned));
      assert.equal(turned.w, Math.round(turned.cssW * 2));
      assert.equal(turned.h, 780);
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });

  // The page links its manifest only once the game runs; a slip there would leave a game that
  // plays but can never be installed, which no other test would notice.
  test("the web-app manifest is linked after the first frame, and the browser reads it whole", async () => {
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.addInitScript(() => {
        new MutationObserver(() => {
          if (window.__manifestLinkedAt === undefined && document.querySelector('link[rel="manifest"]'))
            window.__manifestLinkedAt = performance.now();
        }).observe(document, { childList: true, subtree: true });
      });
      const watch = new PageWatch(page);
      await page.goto(server.url + "?trace=1");
      await watch.waitFor("state", { state: "Waiting" });
      await until(page, () => window.__manifestLinkedAt !== undefined, undefined, 20000);
      const { linked, firstFrame, links } = await page.evaluate(() => ({
        linked: window.__manifestLinkedAt,
        firstFrame: performance.getEntriesByName("eradash-first-frame")[0].startTime,
        links: document.querySelectorAll('link[rel="manifest"]').length,
      }));
      assert.ok(linked > firstFrame, `manifest linked at ${linked} ms, the first frame at ${firstFrame} ms`);
      assert.equal(links, 1);

      const cdp = await context.newCDPSession(page);
      const read = await cdp.send("Page.getAppManifest");
      assert.match(read.url, /\/manifest\.webmanifest$/);
      assert.deepEqual(read.errors, []);
      const manifest = JSON.parse(read.data);
      assert.equal(manifest.start_url, "./");
      assert.ok(manifest.icons.length >= 2);
      for (const icon of manifest.icons) {
        const got = await page.evaluate((src) => fetch(src).then((r) => [r.status, r.headers.get("Content-Type")]), icon.src);
        assert.deepEqual(got, [200, "image/png"], icon.src);
      }
      assertNoErrors(watch);
    } finally {
      await context.close();
    }
  });

  test("plays offline after the first visit", async () => {
    const context = await browser.newContext(SMALL_PHONE);
    try {
      const page = await context.newPage();
      const watch = new PageWatch(page);
      await page.goto(server.url + "?trace=1");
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
    const own = await serve(dir, { hooks: true });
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

  // Each case breaks one thing the game needs; the page must say what, not hang on its bar.
  const CANNOT_START = [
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
  for (const c of CANNOT_START) {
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
        assert.ok(
          watch.errors.some((e) => c.logged.test(e)),
          `the console tells why: ${JSON.stringify(watch.errors)}`
        );
      } finally {
        await context.close();
        if (own) await own.close();
      }
    });
  }
});
