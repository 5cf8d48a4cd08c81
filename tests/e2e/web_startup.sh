#!/usr/bin/env bash
# How the web build starts in headless Chromium on a phone-sized screen (see
# tests/web/startup.test.js): downloads, loading bar, long tasks, frame cost, gzip copies.
# Builds the web version first when it is missing or out of
# date. Skips (exit 0) on a machine without Emscripten or Chromium.
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
for tool in emcc chromium node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed, so the web build cannot be tested in a browser" \
            "(scripts/deps --install brings emscripten and chromium)"
        exit 0
    fi
done
echo "building the web version (scripts/web-build)"
scripts/web-build --quiet
node web/tools/make-site.js --sizes build/web/site | tail -1
if [ ! -f tests/web/node_modules/playwright-core/package.json ]; then
    echo "installing playwright-core (tests/web/package-lock.json)"
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
cd tests/web
exec node --test --test-concurrency=1 startup.test.js
