#!/usr/bin/env bash
# Lighthouse (tests/web/lighthouse, pinned with its lock file) audits the web build as a
# phone sees it, three runs on the system's Chromium; fails when the median falls below
# the floors of tests/web/lighthouse/audit.mjs (Accessibility 100; Performance 90 where the
# browser has six cores or more, 70 on fewer), and prints every figure. Builds the web
# version first when it is missing or out of date. Skips on a machine without
# Emscripten, Chromium or Node.js (fails instead under CI=true: see lib/missing_tool.bash).
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
source tests/web/prepare-site.sh tests/web/lighthouse
CHROME_PATH=${CHROME_PATH:-$(command -v chromium)} \
    exec node tests/web/lighthouse/audit.mjs --runs "${ERADASH_LIGHTHOUSE_RUNS:-3}"
