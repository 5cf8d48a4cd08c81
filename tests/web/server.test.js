// scripts/serve-web: what it serves, how, and what it refuses.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { spawn } = require("child_process");
const { createServer } = require("../../scripts/serve-web");

const SERVE_WEB = path.join(__dirname, "..", "..", "scripts", "serve-web");
let base, root, outside, server, port;

before(async () => {
  base = fs.mkdtempSync(path.join(os.tmpdir(), "eradash-serve-"));
  root = path.join(base, "site");
  outside = path.join(base, "secret.txt");
  fs.mkdirSync(path.join(root, "icons"), { recursive: true });
  fs.writeFileSync(path.join(root, "index.html"), "<!doctype html><title>t</title>" + "x".repeat(2000));
  fs.writeFileSync(path.join(root, "eradash.wasm"), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...new Array(3000).fill(0)]));
  fs.writeFileSync(path.join(root, "eradash.js"), "console.log(1);\n".repeat(200));
  fs.writeFileSync(path.join(root, "manifest.webmanifest"), "{}");
  fs.writeFileSync(path.join(root, "icons", "a.png"), Buffer.alloc(100, 7));
  fs.writeFileSync(outside, "not for the web\n");
  fs.symlinkSync(outside, path.join(root, "link.txt"));
  server = createServer(root);
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
});

after(async () => {
  await new Promise((r) => server.close(r));
  fs.rmSync(base, { recursive: true, force: true });
});

// A raw request: the path goes out exactly as written (no client-side clean-up of "..").
function get(rawPath, headers = {}, method = "GET") {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path: rawPath, method, headers }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on("error", reject);
    req.end();
  });
}

test("serves each kind of file with its MIME type", async () => {
  const cases = [
    ["/", "text/html; charset=utf-8"],
    ["/index.html?trace=1", "text/html; charset=utf-8"],
    ["/eradash.wasm", "application/wasm"],
    ["/eradash.js", "text/javascript; charset=utf-8"],
    ["/manifest.webmanifest", "application/manifest+json; charset=utf-8"],
    ["/icons/a.png", "image/png"],
  ];
  for (const [p, type] of cases) {
    const r = await get(p);
    assert.equal(r.status, 200, p);
    assert.equal(r.headers["content-type"], type, p);
  }
});

test("compresses for browsers that take gzip, and only for them", async () => {
  const file = fs.readFileSync(path.join(root, "eradash.wasm"));
  const zipped = await get("/eradash.wasm", { "Accept-Encoding": "gzip, deflate, br" });
  assert.equal(zipped.headers["content-encoding"], "gzip");
  assert.equal(zipped.headers.vary, "Accept-Encoding");
  assert.ok(zipped.body.length < file.length);
  assert.deepEqual(zlib.gunzipSync(zipped.body), file);

  const plain = await get("/eradash.wasm");
  assert.equal(plain.headers["content-encoding"], undefined);
  assert.deepEqual(plain.body, file);

  const png = await get("/icons/a.png", { "Accept-Encoding": "gzip" });
  assert.equal(png.headers["content-encoding"], undefined, "PNG is sent as it is");
});

test("answers a revalidation with 304 until the file changes", async () => {
  const first = await get("/eradash.js", { "Accept-Encoding": "gzip" });
  assert.ok(first.headers.etag);
  assert.equal(first.headers["cache-control"], "no-cache");
  const again = await get("/eradash.js", { "Accept-Encoding": "gzip", "If-None-Match": first.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);

  const later = new Date(Date.now() + 5000);
  fs.writeFileSync(path.join(root, "eradash.js"), "console.log(2);\n".repeat(200));
  fs.utimesSync(path.join(root, "eradash.js"), later, later);
  const changed = await get("/eradash.js", { "Accept-Encoding": "gzip", "If-None-Match": first.headers.etag });
  assert.equal(changed.status, 200);
  assert.match(zlib.gunzipSync(changed.body).toString(), /console\.log\(2\)/, "the new content, not a stale compressed copy");
});

test("refuses every way out of its folder", async () => {
  const cases = [
    ["/../secret.txt", 403],
    ["/icons/../../secret.txt", 403],
    ["/%2e%2e/secret.txt", 403],
    ["/%2E%2E%2Fsecret.txt", 403],
    ["/icons/..%2f..%2fsecret.txt", 403],
    ["/..%5csecret.txt", 403],
    ["/index.html%00.png", 403],
    ["/%E0%A4%A", 403], // not decodable
    ["/link.txt", 403], // a link that leads out
    ["/missing.js", 404],
  ];
  for (const [p, status] of cases) {
    const r = await get(p);
    assert.equal(r.status, status, p);
    assert.ok(!r.body.toString().includes("not for the web"), p);
  }
});

test("serves only GET and HEAD", async () => {
  const head = await get("/eradash.js", {}, "HEAD");
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  const post = await get("/eradash.js", {}, "POST");
  assert.equal(post.status, 405);
  assert.equal(post.headers.allow, "GET, HEAD");
});

test("listens on 127.0.0.1 unless told otherwise", async () => {
  const child = spawn(process.execPath, [SERVE_WEB, "--root", root, "--port", "0"], { stdio: ["ignore", "pipe", "pipe"] });
  try {
    let timer;
    const line = await new Promise((resolve, reject) => {
      let out = "";
      child.stdout.on("data", (d) => {
        out += d;
        if (out.includes("\n")) resolve(out);
      });
      child.on("exit", (code) => reject(new Error("serve-web exited with " + code)));
      timer = setTimeout(() => reject(new Error("serve-web said nothing")), 10000);
    }).finally(() => clearTimeout(timer));
    assert.match(line, /^Era Dash is served on http:\/\/127\.0\.0\.1:\d+\//);
  } finally {
    child.kill();
  }
});
