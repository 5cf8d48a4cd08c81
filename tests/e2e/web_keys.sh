#!/usr/bin/env bash
# The keyboard and the pause on the web build in headless Chromium (tests/web/keys.test.js).
# Builds the web version first when it is missing or out of date. Skips on a machine
# without Emscripten or Chromium (fails instead under CI=true: see lib/missing_tool.bash).
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
source tests/e2e/lib/missing_tool.bash
need_web_tools
scripts/web-build --quiet
if [ ! -f tests/web/node_modules/playwright-core/package.json ]; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
cd tests/web
exec node --test --test-concurrency=1 keys.test.js
