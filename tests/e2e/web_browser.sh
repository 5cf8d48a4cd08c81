#!/usr/bin/env bash
# The web build played in headless Chromium on a phone-sized screen with touch (see
# tests/web/browser.test.js). Builds the web version first when it is missing or out of
# date. Skips on a machine without Emscripten or Chromium (fails instead under CI=true:
# see lib/missing_tool.bash).
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
source tests/e2e/lib/missing_tool.bash
need_web_tools
echo "building the web version (scripts/web-build)"
scripts/web-build --quiet
node web/tools/make-site.js --sizes build/web/site | tail -1
if [ ! -f tests/web/node_modules/playwright-core/package.json ]; then
    echo "installing playwright-core (tests/web/package-lock.json)"
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
cd tests/web
exec node --test --test-concurrency=1 browser.test.js
