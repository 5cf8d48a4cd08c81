// The game's data files (web/tools/pack-data.js) made into the runtime's file system before
// main runs, a few at a time, each slice a task of its own of about 4 ms, so that unpacking
// them is no long task of the page. The page hands over the downloaded data file as
// Module.eradashData (an ArrayBuffer). A data file that does not hold what it says stops the
// start with a message.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  var SLICE_MS = 4;
  addRunDependency("eradash-data");
  var fail = function (why) {
    abort("the game's data file is damaged: " + why);
  };
  var data = Module["eradashData"];
  Module["eradashData"] = null;
  if (!(data instanceof ArrayBuffer) || data.byteLength < 4) return fail("it is missing or too short");
  var headerLength = new DataView(data).getUint32(0, true);
  if (4 + headerLength > data.byteLength) return fail("its list of files runs past its end");
  var files;
  try {
    files = JSON.parse(UTF8ArrayToString(new Uint8Array(data, 4, headerLength), 0, headerLength)).files;
  } catch (e) {
    return fail("its list of files is not JSON");
  }
  if (!Array.isArray(files)) return fail("it lists no files");
  var body = new Uint8Array(data, 4 + headerLength);
  var next = 0;
  var made = {};
  function makeOne(f) {
    var plain = function (part) { return part !== "" && part !== "." && part !== ".." && part.indexOf("\0") < 0; };
    if (!f || typeof f.path !== "string" || f.path[0] !== "/" || !f.path.split("/").slice(1).every(plain))
      throw new Error("a file has no plain absolute path");
    if (!(Number.isInteger(f.start) && Number.isInteger(f.end) && 0 <= f.start && f.start <= f.end && f.end <= body.length))
      throw new Error(f.path + " lies outside the data");
    var cut = f.path.lastIndexOf("/");
    var dir = f.path.slice(0, cut) || "/";
    if (!made[dir]) {
      FS.mkdirTree(dir);
      made[dir] = true;
    }
    FS.createDataFile(dir, f.path.slice(cut + 1), body.subarray(f.start, f.end), true, true, true);
  }
  function slice() {
    var until = performance.now() + SLICE_MS;
    try {
      do {
        if (next >= files.length) break;
        makeOne(files[next++]);
      } while (performance.now() < until);
    } catch (e) {
      return fail(e.message);
    }
    if (next < files.length) setTimeout(slice, 0);
    else removeRunDependency("eradash-data");
  }
  // The first slice in a task of its own too: the one that runs this made the instance.
  setTimeout(slice, 0);
});
