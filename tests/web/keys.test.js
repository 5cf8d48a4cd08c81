// The keyboard on the web build, on a computer: Space starts the level, Escape pauses it
// under the overlay with the game clock held, and any key goes on.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { SITE, launch, serve, PageWatch, pictureStats, screenshotPath } = require("./lib/harness");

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

test("Space starts, Escape pauses with the clock held, a key goes on", async () => {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 } });
  const page = await context.newPage();
  const watch = new PageWatch(page);
  try {
    await page.goto(server.url + "?trace=1");
    await watch.waitFor("popup", { popup: "WaitingPopup", action: "opened" });
    await page.waitForTimeout(300);
    await page.keyboard.press("Space");
    await watch.waitFor("state", { state: "Playing" });
    await page.waitForTimeout(500);

    const clock = () => page.evaluate(() => Module.eradashGameTime());
    await page.keyboard.press("Escape");
    await watch.waitFor("pause", { paused: true });
    const held = await clock();
    await page.waitForTimeout(1200);
    assert.ok((await clock()) - held < 0.05, "the game clock stands still while paused");
    const paused = await page.screenshot({ path: screenshotPath("web-pause.png") });
    const stats = await pictureStats(page, paused);
    assert.ok(stats.colours >= 40, `the paused page is drawn: ${JSON.stringify(stats)}`);
    assert.equal(watch.of("state", { state: "Playing" }).length, 1);

    // The key that goes on is the game's no more than the tap would be: Space starts nothing.
    const before = watch.events.length;
    await page.keyboard.press("Space");
    await watch.waitFor("pause", { paused: false }, { since: before });
    await page.waitForTimeout(500);
    assert.ok((await clock()) > held + 0.2, "the clock runs again");
    assert.equal(watch.of("button").length, 1, "only the Space that started pressed a button");
    assert.deepEqual(watch.errors, [], "the console shows errors");
  } finally {
    await context.close();
  }
});
