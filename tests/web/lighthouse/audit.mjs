#!/usr/bin/env node
// Audits the built site as a phone sees it: Lighthouse's mobile form factor (a mid-range
// phone's screen, its simulated slow network and a 4x slower CPU) on the system's
// Chromium, the site served by scripts/serve-web. Prints every run's figures, the tasks that
// made its blocking time, and the medians, and fails when the median falls below the floors,
// or when the game never drew.
//   node audit.mjs [--runs N] [--site DIR] [--json FILE]
// Floors: Accessibility 100; Performance 90, the goal, where the browser has at least six
// cores (tests/web/lib/cores.js), and 70 on fewer. These machines have no GPU, and on a few
// cores the GPU process, drawing every frame in software, shares them with the page: what
// blocks there is printed with each run, mostly waits on that process (the browser's own
// teardown of the tab's first document about a second in, which waits for a frame of the
// game; the page making the WebGL context), then the game's start-up steps. Medians of the
// same site on one machine: 100 on six or eight cores, 90 on four, 83 to 94 on two.
// Before the boot's assets were loaded a piece per step the medians were 68 to 71 under load.
// ERADASH_LIGHTHOUSE_MIN_PERFORMANCE and ..._MIN_ACCESSIBILITY set others for an experiment.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import lighthouse from "lighthouse";
import * as chromeLauncher from "chrome-launcher";
// Lighthouse's own account of which main-thread tasks make the blocking time (pinned with
// the rest of Lighthouse by the lock file).
import { TBTImpactTasks } from "lighthouse/core/computed/tbt-impact-tasks.js";
import { Audit } from "lighthouse/core/audits/audit.js";

const require = createRequire(import.meta.url);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, "..", "..", "..");
const { createServer } = require(path.join(REPO, "scripts", "serve-web"));
const { ROOMY_CORES, cores, roomy } = require(path.join(REPO, "tests", "web", "lib", "cores.js"));

// The page marks its first drawn frame (see web/index.html); without it the audit would
// be timing a page that never got to the game.
const FIRST_FRAME_MARK = "eradash-first-frame";
const PERFORMANCE_GOAL = 90;
const CATEGORIES = ["performance", "accessibility", "best-practices", "seo"];
// Software WebGL 2 (SwiftShader): the machines that run this have no GPU. The compositor
// draws with it too, as a phone's would with its GPU; with --disable-gpu every frame of the
// canvas would be read back to the main thread, a cost no phone has.
const CHROME_FLAGS = [
  "--headless=new",
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-features=Translate,MediaRouter,OptimizationHints",
];

function parseArgs(argv) {
  const options = { runs: 3, site: path.join(REPO, "build", "web", "site"), json: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i], value = argv[i + 1];
    if (a === "--runs" && value !== undefined) options.runs = Number(value), i++;
    else if (a === "--site" && value !== undefined) options.site = value, i++;
    else if (a === "--json" && value !== undefined) options.json = value, i++;
    else throw new Error(`unknown argument ${a} (usage: audit.mjs [--runs N] [--site DIR] [--json FILE])`);
  }
  if (!Number.isInteger(options.runs) || options.runs < 1 || options.runs > 20) throw new Error("--runs must be 1 to 20");
  return options;
}

function floor(name, fallback) {
  const raw = process.env[name];
  if (raw === undefined || raw === "") return fallback;
  const n = Number(raw);
  if (!Number.isFinite(n) || n < 0 || n > 100) throw new Error(`${name} must be a number from 0 to 100, not ${raw}`);
  return n;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function serve(root) {
  return new Promise((resolve, reject) => {
    const server = createServer(root);
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

// The tasks that make a run's Total Blocking Time, biggest first: Lighthouse observes them
// at this machine's speed and counts each as 4x as long, so an observed task over 12.5 ms
// blocks. Each is named by the script it ran (or "browser" where none ran: layout, waits
// on the GPU process, Chromium's own work) and the biggest things inside it. The "browser"
// task about a second after the navigation is Chromium tearing down the compositor of the
// tab's first, empty document: it waits until the GPU process has finished what it holds,
// which on a machine without a GPU is a frame of the game drawn in software.
const BLOCKERS_SHOWN = 5;
async function blockers(result) {
  const context = { settings: result.lhr.configSettings, computedCache: new Map(), options: {} };
  const tasks = await TBTImpactTasks.request(Audit.makeMetricComputationDataInput(result.artifacts, context), context);
  const origin = Math.min(...tasks.map((t) => t.startTime));
  return tasks
    .filter((t) => !t.parent && t.tbtImpact > 0)
    .sort((a, b) => b.tbtImpact - a.tbtImpact)
    .slice(0, BLOCKERS_SHOWN)
    .map((t) => {
      const inside = new Map();
      (function walk(node) {
        for (const child of node.children) {
          const data = child.event.args && child.event.args.data;
          const where = data && (data.functionName || String(data.url || "").split("/").pop().split("?")[0]);
          const name = child.event.name + (where ? " " + where : "");
          inside.set(name, (inside.get(name) || 0) + child.selfTime);
          walk(child);
        }
      })(t);
      const biggest = [...inside].sort((a, b) => b[1] - a[1]).filter(([, ms]) => ms >= 1).slice(0, 2);
      const script = t.attributableURLs.map((u) => u.split("/").pop().split("?")[0] || "index.html")[0];
      return {
        at: t.startTime - origin,
        observed: t.duration,
        impact: t.tbtImpact,
        what: `${script || "browser"}: ${biggest.length ? biggest.map(([n, ms]) => `${n} ${ms.toFixed(0)} ms`).join(", ") : "no script, nothing traced inside"}`,
      };
    });
}

// The figures of one run, in the units people quote them in.
function figures(lhr) {
  const audit = (id) => lhr.audits[id];
  const ms = (id) => (audit(id) && typeof audit(id).numericValue === "number" ? audit(id).numericValue : NaN);
  const score = (id) => (lhr.categories[id] && lhr.categories[id].score !== null ? Math.round(lhr.categories[id].score * 100) : NaN);
  const marks = (audit("user-timings") && audit("user-timings").details && audit("user-timings").details.items) || [];
  const firstFrame = marks.find((m) => m.name === FIRST_FRAME_MARK);
  const failedA11y = Object.values(lhr.audits)
    .filter((a) => a.score === 0 && lhr.categories.accessibility.auditRefs.some((r) => r.id === a.id && r.weight > 0))
    .map((a) => a.id);
  return {
    performance: score("performance"),
    accessibility: score("accessibility"),
    bestPractices: score("best-practices"),
    seo: score("seo"),
    fcp: ms("first-contentful-paint"),
    tbt: ms("total-blocking-time"),
    tti: ms("interactive"),
    si: ms("speed-index"),
    lcp: ms("largest-contentful-paint"),
    bytes: ms("total-byte-weight"),
    // As this machine ran it, unthrottled: the simulated phone is in the other figures.
    firstFrame: firstFrame ? firstFrame.startTime : NaN,
    failedA11y,
    runtimeError: lhr.runtimeError ? lhr.runtimeError.message : null,
  };
}

const COLUMNS = [
  ["performance", "Perf", (v) => String(v)],
  ["accessibility", "A11y", (v) => String(v)],
  ["bestPractices", "BP", (v) => String(v)],
  ["seo", "SEO", (v) => String(v)],
  ["fcp", "FCP", (v) => (v / 1000).toFixed(2) + " s"],
  ["tbt", "TBT", (v) => Math.round(v) + " ms"],
  ["tti", "TTI", (v) => (v / 1000).toFixed(2) + " s"],
  ["si", "SI", (v) => (v / 1000).toFixed(2) + " s"],
  ["lcp", "LCP", (v) => (v / 1000).toFixed(2) + " s"],
  ["bytes", "bytes", (v) => (v / 1024).toFixed(0) + " KiB"],
  ["firstFrame", "1st frame", (v) => Math.round(v) + " ms"],
];

function row(label, f) {
  return label.padEnd(8) + COLUMNS.map(([key, , show]) => (Number.isFinite(f[key]) ? show(f[key]) : "-").padStart(10)).join("");
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const enoughCores = roomy();
  const minPerformance = floor("ERADASH_LIGHTHOUSE_MIN_PERFORMANCE", enoughCores ? PERFORMANCE_GOAL : 70);
  const minAccessibility = floor("ERADASH_LIGHTHOUSE_MIN_ACCESSIBILITY", 100);
  if (!fs.existsSync(path.join(options.site, "index.html"))) throw new Error(`${options.site} has no index.html: run scripts/web-build`);
  const chromePath = process.env.CHROME_PATH;
  if (!chromePath) throw new Error("CHROME_PATH must name the Chromium to audit with");

  console.log(
    `Performance floor ${minPerformance}: ` +
      (process.env.ERADASH_LIGHTHOUSE_MIN_PERFORMANCE
        ? "set by ERADASH_LIGHTHOUSE_MIN_PERFORMANCE"
        : `${cores()} cores` +
          (enoughCores ? "" : ` (under ${ROOMY_CORES} the software GPU shares them with the page; the goal of ${PERFORMANCE_GOAL} is held from ${ROOMY_CORES})`))
  );
  const server = await serve(options.site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const runs = [];
  try {
    for (let i = 0; i < options.runs; i++) {
      // A fresh browser each run: nothing cached, no service worker from the run before.
      // Chromium refuses to run as root inside its sandbox (containers, CI); only then go without.
      const flags = process.getuid && process.getuid() === 0 ? [...CHROME_FLAGS, "--no-sandbox"] : CHROME_FLAGS;
      const chrome = await chromeLauncher.launch({ chromePath, chromeFlags: flags, logLevel: "silent" });
      try {
        const result = await lighthouse(url, { port: chrome.port, output: "json", logLevel: "error", onlyCategories: CATEGORIES });
        if (!result) throw new Error("Lighthouse returned no result");
        runs.push(figures(result.lhr));
        try {
          const list = await blockers(result);
          console.log(`run ${i + 1}: what blocked (observed ms, TBT impact ms):` + (list.length ? "" : " nothing"));
          for (const b of list)
            console.log(`  at ${b.at.toFixed(0).padStart(5)} ms  ${b.observed.toFixed(0).padStart(4)}  ${b.impact.toFixed(0).padStart(4)}  ${b.what}`);
        } catch (error) {
          console.log(`run ${i + 1}: could not list what blocked: ${error && error.message}`);
        }
        if (options.json) fs.writeFileSync(options.json.replace(/(\.json)?$/, `-${i + 1}.json`), result.report);
      } finally {
        await chrome.kill();
      }
    }
  } finally {
    server.close();
  }

  console.log(" ".repeat(8) + COLUMNS.map(([, title]) => title.padStart(10)).join(""));
  runs.forEach((f, i) => console.log(row(`run ${i + 1}`, f)));
  const med = {};
  for (const [key] of COLUMNS) med[key] = median(runs.map((f) => f[key]).filter(Number.isFinite));
  if (runs.length > 1) console.log(row("median", med));

  const problems = [];
  for (const [i, f] of runs.entries()) {
    if (f.runtimeError) problems.push(`run ${i + 1}: Lighthouse could not audit the page: ${f.runtimeError}`);
    if (!Number.isFinite(f.firstFrame)) problems.push(`run ${i + 1}: the game never drew its first frame (no ${FIRST_FRAME_MARK} mark)`);
    if (f.failedA11y.length) problems.push(`run ${i + 1}: accessibility audits failed: ${f.failedA11y.join(", ")}`);
  }
  if (!(med.performance >= minPerformance)) problems.push(`Performance ${med.performance} is below ${minPerformance}`);
  if (!(med.accessibility >= minAccessibility)) problems.push(`Accessibility ${med.accessibility} is below ${minAccessibility}`);
  if (med.performance < PERFORMANCE_GOAL)
    console.log(`note: Performance ${med.performance} is short of the goal of ${PERFORMANCE_GOAL} (the floor is ${minPerformance})`);
  for (const p of problems) console.log("FAIL: " + p);
  return problems.length ? 1 : 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error("lighthouse audit: " + (error && error.stack ? error.stack : error));
    process.exit(2);
  }
);
