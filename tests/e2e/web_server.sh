#!/usr/bin/env bash
# The web build's static server (scripts/serve-web): MIME types, gzip, revalidation and
# the paths it must refuse. Needs only Node.js.
# Arguments (from CTest): <native binary, unused> <source folder>
set -euo pipefail
src=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
source "$src/tests/e2e/lib/missing_tool.bash"
if ! command -v node >/dev/null 2>&1; then
    missing_tool "node is not installed, so the web server cannot be tested" \
        "sudo apt-get install -y nodejs (or scripts/deps --install)"
fi
cd "$src/tests/web"
exec node --test server.test.js
