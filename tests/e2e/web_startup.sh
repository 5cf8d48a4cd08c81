#!/usr/bin/env bash
# How the web build starts in headless Chromium on a phone-sized screen (see
# tests/web/startup.test.js): downloads, the loading bar, sounds made ahead of use, long
# tasks, frame cost, gzip copies. Builds the web version first when it is missing or out
# of date. Skips on a machine without Emscripten, Chromium or Node.js (fails instead
# under CI=true: see lib/missing_tool.bash).
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
source tests/web/prepare-site.sh tests/web
cd tests/web
exec node --test --test-concurrency=1 startup.test.js
