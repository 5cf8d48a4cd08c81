#!/usr/bin/env bash
# The web build's static server (scripts/serve-web): MIME types, gzip, revalidation and
# the paths it must refuse. Needs only Node.js.
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
if ! command -v node >/dev/null 2>&1; then
    echo "SKIP: node is not installed, so the web server cannot be tested"
    exit 0
fi
cd "$src/tests/web"
exec node --test server.test.js
