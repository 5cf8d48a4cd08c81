#!/usr/bin/env node
// Packs the files the web build reads (content/ and the UI atlas) into one data file the
// page downloads: a little-endian 32-bit length, then that many bytes of JSON listing every
// file ({"files": [{"path", "start", "end"}]}, offsets into what follows), then the files'
// bytes one after another. web/data-loader.js makes them into the runtime's file system.
//   node pack-data.js <out file> <source>@<path in the game> ...
// A source is a file or a folder (taken whole, in name order; symbolic links are refused).
"use strict";
const fs = require("fs");
const path = require("path");

function fail(message) {
  console.error("pack-data: " + message);
  process.exit(1);
}

function collect(source, target, out) {
  const stat = fs.lstatSync(source);
  if (stat.isSymbolicLink()) fail(`${source} is a symbolic link`);
  if (stat.isDirectory()) {
    for (const name of fs.readdirSync(source).sort()) collect(path.join(source, name), target + "/" + name, out);
  } else if (stat.isFile()) {
    out.push({ source, path: target });
  } else {
    fail(`${source} is neither a file nor a folder`);
  }
}

function main(argv) {
  if (argv.length < 2) fail("usage: pack-data.js <out file> <source>@<path in the game> ...");
  const [outFile, ...mappings] = argv;
  const files = [];
  for (const m of mappings) {
    const at = m.lastIndexOf("@");
    if (at <= 0) fail(`${m}: expected <source>@<path in the game>`);
    const target = m.slice(at + 1);
    if (!/^(\/[A-Za-z0-9_.-]+)+$/.test(target) || target.split("/").some((s) => s === "." || s === ".."))
      fail(`${target}: a path in the game is absolute, of plain names`);
    collect(m.slice(0, at), target, files);
  }
  const seen = new Set();
  let offset = 0;
  const listed = files.map((f) => {
    if (seen.has(f.path)) fail(`${f.path} is packed twice`);
    seen.add(f.path);
    const size = fs.statSync(f.source).size;
    const entry = { path: f.path, start: offset, end: offset + size };
    offset += size;
    return entry;
  });
  const header = Buffer.from(JSON.stringify({ files: listed }), "utf8");
  const length = Buffer.alloc(4);
  length.writeUInt32LE(header.length, 0);
  const parts = [length, header, ...files.map((f) => fs.readFileSync(f.source))];
  const body = Buffer.concat(parts);
  if (body.length !== 4 + header.length + offset) fail("a file changed while it was packed");
  fs.mkdirSync(path.dirname(outFile), { recursive: true });
  fs.writeFileSync(outFile + ".tmp", body);
  fs.renameSync(outFile + ".tmp", outFile);
}

main(process.argv.slice(2));
