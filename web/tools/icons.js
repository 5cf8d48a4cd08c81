// The app icons, drawn at build time: a track running to a setting sun, under an evening
// sky. "any" icons have rounded corners; "maskable" ones fill the square and keep the
// picture inside the safe circle the launcher may cut.
"use strict";
const { encodePng } = require("./png");

const SKY_TOP = [255, 170, 70];
const SKY_BOTTOM = [120, 45, 150];
const SUN = [255, 236, 140];
const TRACK = [250, 232, 200];
const STRIPE = [230, 120, 60];
const GROUND = [60, 30, 100];

const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);
const clamp01 = (v) => Math.min(1, Math.max(0, v));

// Colour and coverage of one sample, in picture units (0..1 across, 0 at the top).
function sample(x, y) {
  const horizon = 0.56;
  let c = mix(SKY_TOP, SKY_BOTTOM, clamp01(y / horizon));
  const sunR = 0.2, sx = 0.5, sy = horizon - 0.02;
  if (y < horizon && (x - sx) ** 2 + (y - sy) ** 2 < sunR * sunR) c = SUN;
  if (y >= horizon) {
    c = GROUND;
    // The track narrows towards the horizon; its middle stripe is dashed by depth.
    const depth = (y - horizon) / (1 - horizon);
    const half = 0.04 + 0.36 * depth;
    const dx = Math.abs(x - 0.5);
    if (dx < half) {
      c = TRACK;
      const stripe = 0.008 + 0.03 * depth;
      const dash = Math.floor(Math.log(depth + 0.05) * 6) % 2 === 0;
      if (dx < stripe && dash) c = STRIPE;
    }
  }
  return c;
}

function roundedCoverage(x, y, radius) {
  const qx = Math.max(Math.abs(x - 0.5) - (0.5 - radius), 0);
  const qy = Math.max(Math.abs(y - 0.5) - (0.5 - radius), 0);
  return Math.hypot(qx, qy) <= radius ? 1 : 0;
}

// Returns PNG bytes of a size x size icon.
function drawIcon(size, maskable) {
  const SS = 4; // samples per pixel along each axis
  const rgba = new Uint8Array(size * size * 4);
  // A maskable icon keeps the picture within the middle 80%.
  const scale = maskable ? 0.8 : 1, offset = (1 - scale) / 2;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < SS; sy++) {
        for (let sx = 0; sx < SS; sx++) {
          const u = (px + (sx + 0.5) / SS) / size, v = (py + (sy + 0.5) / SS) / size;
          const cover = maskable ? 1 : roundedCoverage(u, v, 0.22);
          if (!cover) continue;
          const c = sample((u - offset) / scale, (v - offset) / scale);
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const i = (py * size + px) * 4, n = SS * SS;
      if (a > 0) {
        rgba[i] = Math.round(r / a);
        rgba[i + 1] = Math.round(g / a);
        rgba[i + 2] = Math.round(b / a);
      }
      rgba[i + 3] = Math.round((255 * a) / n);
    }
  }
  return encodePng(size, size, rgba);
}

module.exports = { drawIcon };
