// WebKit (Debian's WebKitGTK: WebKitWebDriver driving its MiniBrowser) through
// selenium-webdriver, in a window on a private X display. Every page is a new automation
// session, which starts on fresh, throw-away website data. Two limits of this driver: its
// touch actions arrive as mouse events, so it cannot swipe; and it has no console to read,
// so the page keeps its console lines (the test hooks' `pageconsole=1`) and they are
// fetched from it.
"use strict";
const fs = require("fs");
const net = require("net");
const { spawn, execFileSync } = require("child_process");
const { Builder, Key } = require("selenium-webdriver");
const { Origin } = require("selenium-webdriver/lib/input");
const { startXvfb, sleep } = require("./harness");

const MINIBROWSER = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser",
  "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser"];
const KEYS = { ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, Space: " ", Enter: Key.ENTER, Escape: Key.ESCAPE };

function findDriver() {
  try {
    execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { encoding: "utf8" });
  } catch {
    return null;
  }
  return MINIBROWSER.find((f) => fs.existsSync(f)) || null;
}

// Root inside a container: WebKit's sandbox cannot set up its namespaces there. Anywhere
// else the sandbox stays on.
function inContainerAsRoot() {
  if (typeof process.getuid !== "function" || process.getuid() !== 0) return false;
  if (fs.existsSync("/.dockerenv") || fs.existsSync("/run/.containerenv")) return true;
  try {
    return /docker|containerd|kubepods|lxc|podman/.test(fs.readFileSync("/proc/1/cgroup", "utf8"));
  } catch {
    return false;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const SESSION_TIMEOUT_MS = 60000;

function withTimeout(promise, ms, message) {
  let timer;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(message)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The driver on a free port, once it answers.
async function startDriver(env) {
  const port = await freePort();
  const proc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 10000;
  for (;;) {
    if (proc.exitCode !== null) throw new Error(`WebKitWebDriver stopped (${proc.exitCode})`);
    const ready = await fetch(url + "/status").then((r) => r.ok, () => false);
    if (ready) return { process: proc, url };
    if (Date.now() > deadline) {
      proc.kill();
      throw new Error("WebKitWebDriver did not answer");
    }
    await sleep(100);
  }
}

class WebKitPage {
  constructor(driver, onStuck) {
    this.driver = driver;
    this.onStuck = onStuck;
    this.touch = false;
    this.options = "&pageconsole=1";
    this.queue = Promise.resolve();
    this.consoleListeners = [];
    this.errorListeners = [];
    this.closed = false;
    this.polling = null;
  }
  // One command at a time: the console is fetched between the test's own commands.
  run(fn) {
    const next = this.queue.then(fn, fn);
    this.queue = next.catch(() => {});
    return next;
  }
  onConsole(cb) {
    this.consoleListeners.push(cb);
  }
  onPageError(cb) {
    this.errorListeners.push(cb);
  }
  async drain() {
    let lines;
    try {
      lines = await this.driver.executeScript("var k = window.__eradashConsole; return k ? k.splice(0) : [];");
    } catch {
      return; // between two documents
    }
    for (const { type, text } of lines || []) {
      if (type === "pageerror") this.errorListeners.forEach((cb) => cb(text));
      else this.consoleListeners.forEach((cb) => cb(type, text));
    }
  }
  startPolling() {
    if (this.polling) return;
    this.polling = (async () => {
      while (!this.closed) {
        await this.run(() => this.drain());
        await sleep(150);
      }
    })();
  }
  async goto(url) {
    await this.run(() => this.driver.get(url));
    this.startPolling();
  }
  reload() {
    // What the page said just before it goes is read first.
    return this.run(async () => {
      await this.drain();
      await this.driver.navigate().refresh();
    });
  }
  evaluate(fn, arg) {
    return this.run(() => this.driver.executeScript(`return (${fn}).apply(null, arguments);`, arg));
  }
  async screenshot(file) {
    // A screenshot that never comes (seen with the sandbox on and DMA-BUF off) fails
    // here, saying so, instead of holding the test until its time runs out.
    const shot = this.run(() => this.driver.takeScreenshot());
    let timer;
    const late = new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error("WebKit gave no screenshot within 30 s")), 30000);
    });
    const png = Buffer.from(await Promise.race([shot, late]).finally(() => clearTimeout(timer)), "base64");
    if (file) fs.writeFileSync(file, png);
    return png;
  }
  tap(x, y) {
    return this.click(x, y);
  }
  click(x, y) {
    const at = { x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT };
    return this.run(() => this.driver.actions({ async: true }).move(at).press().release().perform());
  }
  keyDown(key) {
    return this.run(() => this.driver.actions({ async: true }).keyDown(KEYS[key] || key).perform());
  }
  keyUp(key) {
    return this.run(() => this.driver.actions({ async: true }).keyUp(KEYS[key] || key).perform());
  }
  async close() {
    await this.run(() => this.drain());
    this.closed = true;
    await this.polling;
    await withTimeout(this.driver.quit(), 30000, "WebKit did not end its session within 30 s").catch((e) => {
      if (/within/.test(e.message)) {
        console.log(`# webkit: ${e.message}`);
        this.onStuck();
      }
    });
  }
}

// Sizes the window so that the page gets the wanted viewport (the window's own bars differ
// between versions, so they are measured).
async function fitViewport(driver, width, height) {
  let w = width, h = height;
  for (let i = 0; i < 3; i++) {
    await driver.manage().window().setRect({ width: w, height: h });
    const [iw, ih] = await driver.executeScript("return [innerWidth, innerHeight];");
    if (iw === width && ih === height) return;
    w += width - iw;
    h += height - ih;
  }
}

// WebKitGTK's JavaScriptCore (Linux, x86-64) now and then traps in WebAssembly with
// "RuntimeError: Out of bounds memory access" at a random place of code that is right: the
// same module never traps in Chromium or Firefox, the trap moves between unrelated functions
// from run to run (the song's synthesis, the renderer, a matrix inverse), it comes with the
// emulated exceptions as with the native ones, and a build that checks every load and store
// ran the same tests without one. It is that engine's fault (the same trap is reported
// upstream against its Linux port), and it comes about once in 10 to 30 runs of a page under load.
// A test that fails on exactly that trap runs once more on a fresh page, and says so; any
// other failure, or the trap twice, fails the test.
const ENGINE_FAULT = /RuntimeError: Out of bounds memory access/;

function isEngineFault(e) {
  const text = `${(e && e.message) || e} ${e && e.actual !== undefined ? JSON.stringify(e.actual) : ""}`;
  return ENGINE_FAULT.test(text);
}

function retryingEngineFault(title, fn) {
  return async (...args) => {
    try {
      return await fn(...args);
    } catch (e) {
      if (!isEngineFault(e)) throw e;
      console.log(`# webkit: "${title}" met JavaScriptCore's WebAssembly trap (${String(e.message).split("\n")[0]}); it runs once more`);
      return await fn(...args);
    }
  };
}

const engine = {
  name: "webkit",
  retryingEngineFault,
  missing() {
    return findDriver() ? null : "WebKitWebDriver or its MiniBrowser is not installed (Debian package webkit2gtk-driver)";
  },
  async start() {
    const binary = findDriver();
    const x = await startXvfb();
    const env = { ...process.env, DISPLAY: x.display };
    if (inContainerAsRoot()) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = "1";
    // Its DMA-BUF renderer wants a GPU the X server does not have: the web process can
    // crash without this.
    env.WEBKIT_DISABLE_DMABUF_RENDERER = "1";
    let driver;
    try {
      driver = await startDriver(env);
    } catch (e) {
      await x.close();
      throw e;
    }
    let stuck = false; // a session's end never answered: the next page gets a new driver
    const stop = async () => {
      driver.process.kill();
      await x.close();
    };
    const capabilities = { browserName: "MiniBrowser", "webkitgtk:browserOptions": { binary, args: ["--automation"] } };
    return {
      // Opening a session can hang for good when the MiniBrowser it launches dies on the
      // way up (seen once under heavy load: the driver then idles with "No sessions"
      // while the request waits). A session that does not come within a minute is given
      // up, and the driver is started again for one more try; so is a driver that never
      // answered the end of the last session.
      async newPage(device) {
        if (stuck) {
          driver.process.kill();
          driver = await startDriver(env);
          stuck = false;
        }
        for (let attempt = 1; ; attempt++) {
          const opening = new Builder().usingServer(driver.url).withCapabilities(capabilities).build();
          try {
            const session = await withTimeout(opening, SESSION_TIMEOUT_MS, `WebKit opened no session within ${SESSION_TIMEOUT_MS / 1000} s`);
            await fitViewport(session, device.viewport.width, device.viewport.height);
            return new WebKitPage(session, () => (stuck = true));
          } catch (e) {
            if (attempt >= 2) throw e;
            console.log(`# webkit: ${e.message}; starting its driver again`);
            opening.catch(() => {}); // ends with the old driver
            driver.process.kill();
            driver = await startDriver(env);
          }
        }
      },
      close: stop,
    };
  },
};

module.exports = { engine };
