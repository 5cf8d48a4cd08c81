// How many cores the browser tests may use, and whether that is enough to time a start-up.
//
// These machines have no GPU: the browser's GPU process draws every frame in software, on
// the same cores as the page's main thread. With few cores the page's tasks then wait for
// the GPU process (the WebGL context, the browser's own compositor) and take several times
// longer than they would on a phone, whose GPU is a chip of its own. Measured on one
// machine, Lighthouse's median Performance of the same site: 100 on six or eight cores, 90
// on four, 83 to 94 on two; the start-up test's loads at 4x: no task over 50 ms on six,
// now and then one of 51-145 ms on four and on two. The timing goals are held where the
// browser has at least ROOMY_CORES; below that the figures are printed and left to a person.
"use strict";
const os = require("os");

const ROOMY_CORES = 6;

// The cores this process may run on (a `taskset` counts), as the browser it starts inherits.
function cores() {
  return typeof os.availableParallelism === "function" ? os.availableParallelism() : os.cpus().length;
}

function roomy() {
  return cores() >= ROOMY_CORES;
}

module.exports = { ROOMY_CORES, cores, roomy };
