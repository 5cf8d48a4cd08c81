#!/usr/bin/env node
// Finishes the web build's folder: the page, the web-app manifest and its icons, and the
// service worker, all stamped with a version drawn from the build's contents.
//   node make-site.js <web source folder> <site folder>   (also writes x.gz beside each x)
//   node make-site.js --sizes <site folder>     (what a first visit downloads)
"use strict";
const fs = require("fs");
const path = require("path");
const crypto = require("crypto");
const zlib = require("zlib");
const { drawIcon } = require("./icons");

const BUILT = ["eradash.js", "eradash.wasm", "eradash.data"];
const ICONS = [
  { file: "icons/icon-32.png", size: 32 },
  { file: "icons/icon-180.png", size: 180 },
  { file: "icons/icon-192.png", size: 192, manifest: "any" },
  { file: "icons/icon-512.png", size: 512, manifest: "any" },
  { file: "icons/icon-maskable-512.png", size: 512, maskable: true, manifest: "maskable" },
];
const THEME = "#1d1238";

function fail(message) {
  console.error("make-site: " + message);
  process.exit(1);
}

function manifest() {
  return JSON.stringify(
    {
      name: "Era Dash",
      short_name: "Era Dash",
      description: "Run through the ages: swipe to steer your runner through gates that change its era.",
      start_url: "./",
      scope: "./",
      display: "fullscreen",
      orientation: "portrait",
      background_color: THEME,
      theme_color: THEME,
      icons: ICONS.filter((i) => i.manifest).map((i) => ({
        src: i.file,
        sizes: `${i.size}x${i.size}`,
        type: "image/png",
        purpose: i.manifest,
      })),
    },
    null,
    2
  ) + "\n";
}

function fill(template, values) {
  return template.replace(/__ERADASH_([A-Z_]+)__/g, (m, key) => {
    if (!(key in values)) fail("unknown placeholder " + m);
    return String(values[key]);
  });
}

function build(webDir, siteDir) {
  for (const f of BUILT) if (!fs.existsSync(path.join(siteDir, f))) fail(`${siteDir}/${f} is missing: build the eradash target first`);
  fs.mkdirSync(path.join(siteDir, "icons"), { recursive: true });
  for (const icon of ICONS) fs.writeFileSync(path.join(siteDir, icon.file), drawIcon(icon.size, !!icon.maskable));
  fs.writeFileSync(path.join(siteDir, "manifest.webmanifest"), manifest());

  const pageTemplate = fs.readFileSync(path.join(webDir, "index.html"), "utf8");
  const workerTemplate = fs.readFileSync(path.join(webDir, "sw.js"), "utf8");

  // The version changes whenever anything the player downloads changes.
  const hash = crypto.createHash("sha256");
  for (const f of [...BUILT, "manifest.webmanifest", ...ICONS.map((i) => i.file)]) {
    hash.update(f + "\0");
    hash.update(fs.readFileSync(path.join(siteDir, f)));
  }
  hash.update(pageTemplate);
  hash.update(workerTemplate);
  const version = hash.digest("hex").slice(0, 16);

  // The page asks for the big files with the version in the address (no stale copy from
  // any cache in between); the worker stores them under the same addresses, so installing
  // it after a first visit revalidates what the browser already holds instead of
  // downloading it again.
  const cached = ["./", "index.html", ...BUILT.map((f) => `${f}?v=${version}`), "manifest.webmanifest", ...ICONS.map((i) => i.file)];
  const values = {
    VERSION: version,
    WASM_SIZE: fs.statSync(path.join(siteDir, "eradash.wasm")).size,
    DATA_SIZE: fs.statSync(path.join(siteDir, "eradash.data")).size,
    THEME,
    FILES: JSON.stringify(cached),
  };
  fs.writeFileSync(path.join(siteDir, "index.html"), fill(pageTemplate, values));
  fs.writeFileSync(path.join(siteDir, "sw.js"), fill(workerTemplate, values));
  fs.writeFileSync(path.join(siteDir, "version.txt"), version + "\n");
  precompress(siteDir);
  console.log(`make-site: ${siteDir} is version ${version}`);
}

// Already packed: gzip would only cost the server time and the browser nothing.
const PACKED = new Set([".png", ".ico", ".gz"]);

// A gzip copy beside every file that compression makes smaller (x.js -> x.js.gz), for a
// server to send as it is instead of compressing on every request. Copies whose file
// is gone, or which no longer shrink it, are removed, so none is ever stale.
function precompress(siteDir) {
  for (const f of listFiles(siteDir)) {
    const file = path.join(siteDir, f);
    if (f.endsWith(".gz")) {
      if (!fs.existsSync(file.slice(0, -3))) fs.rmSync(file);
      continue;
    }
    if (PACKED.has(path.extname(f))) continue;
    const data = fs.readFileSync(file);
    const packed = zlib.gzipSync(data, { level: 9 });
    if (packed.length < data.length) fs.writeFileSync(file + ".gz", packed);
    else fs.rmSync(file + ".gz", { force: true });
  }
}

function listFiles(dir, prefix = "") {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const rel = prefix + e.name;
    if (e.isDirectory()) out.push(...listFiles(path.join(dir, e.name), rel + "/"));
    else out.push(rel);
  }
  return out.sort();
}

function sizes(siteDir) {
  let raw = 0, gz = 0;
  const rows = [];
  for (const f of listFiles(siteDir)) {
    if (f === "version.txt" || f.endsWith(".gz")) continue;
    const data = fs.readFileSync(path.join(siteDir, f));
    // What a server sends: the precompressed copy where there is one.
    const gzFile = path.join(siteDir, f + ".gz");
    const z = fs.existsSync(gzFile) ? fs.statSync(gzFile).size : data.length;
    raw += data.length;
    gz += z;
    rows.push([f, data.length, z]);
  }
  const kb = (n) => (n / 1024).toFixed(1).padStart(8) + " KB";
  for (const [f, r, z] of rows) console.log(`${f.padEnd(28)} ${kb(r)} ${kb(z)} gzip`);
  console.log(`${"first visit, all files".padEnd(28)} ${kb(raw)} ${kb(gz)} gzip`);
}

const args = process.argv.slice(2);
if (args[0] === "--sizes" && args.length === 2) sizes(args[1]);
else if (args.length === 2) build(args[0], args[1]);
else fail("usage: make-site.js <web folder> <site folder> | --sizes <site folder>");
