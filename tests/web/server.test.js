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
  // The web build writes a compressed copy next to each file; the server only picks it.
  for (const f of ["eradash.wasm", "eradash.js"])
    fs.writeFileSync(path.join(root, f + ".gz"), zlib.gzipSync(fs.readFileSync(path.join(root, f))));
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

test("sends the build's compressed copy to browsers that take gzip, and only to them", async () => {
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
  assert.equal(png.headers["content-encoding"], undefined, "no copy: sent as it is");
  const html = await get("/", { "Accept-Encoding": "gzip" });
  assert.equal(html.headers["content-encoding"], undefined, "nothing is compressed on the fly");
});

test("answers a revalidation with 304 until the file changes", async () => {
  const first = await get("/eradash.js", { "Accept-Encoding": "gzip" });
  assert.ok(first.headers.etag);
  assert.equal(first.headers["cache-control"], "no-cache");
  const tag = first.headers.etag;
  const matching = [tag, `W/${tag}`, `"nope", ${tag}`, `"a",W/${tag} , "b"`, "*"];
  for (const inm of matching) {
    const again = await get("/eradash.js", { "Accept-Encoding": "gzip", "If-None-Match": inm });
    assert.equal(again.status, 304, inm);
    assert.equal(again.body.length, 0, inm);
  }
  const other = await get("/eradash.js", { "Accept-Encoding": "gzip", "If-None-Match": '"nope", W/"other"' });
  assert.equal(other.status, 200);

  const later = new Date(Date.now() + 5000);
  fs.writeFileSync(path.join(root, "eradash.js"), "console.log(2);\n".repeat(200));
  fs.utimesSync(path.join(root, "eradash.js"), later, later);
  const changed = await get("/eradash.js", { "Accept-Encoding": "gzip", "If-None-Match": tag });
  assert.equal(changed.status, 200);
  assert.equal(changed.headers["content-encoding"], undefined, "the compressed copy is now older: not used");
  assert.match(changed.body.toString(), /console\.log\(2\)/, "the new content, not a stale compressed copy");
});

test("serves byte ranges", async () => {
  const file = fs.readFileSync(path.join(root, "eradash.wasm"));
  const n = file.length;
  const cases = [
    ["bytes=0-3", 206, 0, 3],
    ["bytes=10-", 206, 10, n - 1],
    ["bytes=-5", 206, n - 5, n - 1],
    ["bytes=5-999999", 206, 5, n - 1],
    [`bytes=${n}-`, 416],
    ["bytes=-0", 416],
    ["bytes=0-1,5-6", 200], // several ranges: the whole file
    ["items=0-3", 200],
  ];
  for (const [range, status, start, end] of cases) {
    const r = await get("/eradash.wasm", { Range: range, "Accept-Encoding": "gzip" });
    assert.equal(r.status, status, range);
    if (status === 206) {
      assert.equal(r.headers["content-range"], `bytes ${start}-${end}/${n}`, range);
      assert.equal(r.headers["content-encoding"], undefined, range);
      assert.deepEqual(r.body, file.subarray(start, end + 1), range);
    } else if (status === 416) {
      assert.equal(r.headers["content-range"], `bytes */${n}`, range);
    }
  }
  const plain = await get("/eradash.wasm");
  assert.equal(plain.headers["accept-ranges"], "bytes");
  const stale = await get("/eradash.wasm", { Range: "bytes=0-3", "If-Range": '"old"' });
  assert.equal(stale.status, 200, "If-Range of another version: the whole file");
  const fresh = await get("/eradash.wasm", { Range: "bytes=0-3", "If-Range": plain.headers.etag });
  assert.equal(fresh.status, 206);
});

test("clients that never finish a request cannot lock the others out", { timeout: 30000 }, async () => {
  const { MAX_CONNECTIONS, HEADER_TIMEOUT_MS } = require("../../scripts/serve-web");
  const net = require("net");
  // A server of its own, and a fresh connection for each try: a kept-alive socket of an
  // earlier test would get through however the server fares.
  const own = createServer(root);
  await new Promise((r) => own.listen(0, "127.0.0.1", r));
  const ownPort = own.address().port;
  const fresh = () =>
    new Promise((resolve, reject) => {
      const req = http.request({ host: "127.0.0.1", port: ownPort, path: "/eradash.wasm", agent: false }, (res) => {
        res.resume();
        res.on("end", () => resolve({ status: res.statusCode }));
      });
      req.on("error", reject);
      req.end();
    });
  const stuck = [];
  for (let i = 0; i < MAX_CONNECTIONS + 50; i++) {
    const s = net.connect(ownPort, "127.0.0.1");
    s.on("error", () => {});
    s.write("GET /eradash.js HTTP/1.1\r\nHost: x\r\n"); // and never the blank line
    stuck.push(s);
  }
  const t0 = Date.now();
  let served = null;
  while (!served && Date.now() - t0 < HEADER_TIMEOUT_MS + 8000) {
    served = await fresh().catch(() => null);
    if (!served) await new Promise((r) => setTimeout(r, 250));
  }
  assert.ok(served, "another client is served once the stuck ones time out");
  assert.equal(served.status, 200);
  assert.ok(Date.now() - t0 < HEADER_TIMEOUT_MS + 8000);
  for (const s of stuck) s.destroy();
  await new Promise((r) => own.close(r));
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
