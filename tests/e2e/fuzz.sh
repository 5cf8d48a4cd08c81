#!/usr/bin/env bash
# The readers of outside files (scenes and prefabs, stored settings, input scripts) under
# libFuzzer for ten seconds each (scripts/fuzz): any crash, hang, leak or broken promise
# fails. Needs clang and libFuzzer's runtime; without them it skips, and fails under CI.
set -u
src="$2"
source "$src/tests/e2e/lib/missing_tool.bash"
if ! why=$("$BASH" "$src/scripts/fuzz" --check); then
  missing_tool "$why, so the fuzz targets cannot run" \
    "sudo apt-get install -y clang libclang-rt-dev (or scripts/deps --install)"
fi
exec "$BASH" "$src/scripts/fuzz" "${ERADASH_FUZZ_SECONDS:-10}"
