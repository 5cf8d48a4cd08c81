#!/usr/bin/env bash
# The web build played in Chromium, Firefox and WebKit, one after another, on a
# phone-sized screen (see tests/web/browser.test.js). Builds the web version first when it
# is missing or out of date. Skips on a machine without Emscripten, Chromium or Node.js
# (fails instead under CI=true: see lib/missing_tool.bash); Firefox or WebKit missing is
# skipped by the test itself, and fails it under CI=true.
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
source tests/e2e/lib/missing_tool.bash
need_web_tools
echo "building the web version (scripts/web-build)"
scripts/web-build --quiet
node web/tools/make-site.js --sizes build/web/site | tail -1
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
    [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
    echo "installing the browser drivers (tests/web/package-lock.json)"
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
cd tests/web
exec node --test --test-concurrency=1 browser.test.js
