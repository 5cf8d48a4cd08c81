#!/usr/bin/env bash
# A missing tool: a test skips with its message on a developer's machine and fails under
# CI=true, naming the install step. Tried on shell tests (no node for the web server's
# test, no clang for the fuzz test) and on a C++ test (no display and no Xvfb for the
# desktop loop's test).
#   bash missing_tools.sh <eradash binary> <source dir>
set -uo pipefail
bin=${1:?eradash binary}
src=${2:?source dir}
tests="$(dirname "$bin")/eradash_tests"
fail=0
bare=$(mktemp -d)  # a PATH with no tools at all
trap 'rm -rf "$bare"' EXIT

expect() {  # name, wanted exit code, text the output must hold, command...
  local name=$1 want=$2 text=$3
  shift 3
  out=$("$@" 2>&1)
  code=$?
  if [ "$code" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $name: exit $code (wanted $want), output:"
    echo "$out" | tail -5
    fail=1
  else
    echo "ok: $name: $(grep -F -- "$text" <<<"$out" | head -1)"
  fi
}

server="$src/tests/e2e/web_server.sh"
expect "shell test, developer's machine" 77 "SKIP: node is not installed" \
  env -u CI PATH="$bare" /bin/bash "$server" "$bin" "$src"
expect "shell test, CI=true" 1 "apt-get install -y nodejs" \
  env CI=true PATH="$bare" /bin/bash "$server" "$bin" "$src"
fuzz="$src/tests/e2e/fuzz.sh"
expect "fuzz test, developer's machine" 77 "SKIP: clang++ is not installed" \
  env -u CI PATH="$bare" /bin/bash "$fuzz" "$bin" "$src"
expect "fuzz test, CI=true" 1 "apt-get install -y clang libclang-rt-dev" \
  env CI=true PATH="$bare" /bin/bash "$fuzz" "$bin" "$src"

if [ -x "$tests" ]; then
  one=(--gtest_filter=Desktop.FocusLossPausesTheGameAndClosingQuits)
  expect "C++ test, developer's machine" 0 "[  SKIPPED ]" \
    env -u CI -u DISPLAY -u WAYLAND_DISPLAY PATH="$bare" "$tests" "${one[@]}"
  expect "C++ test, CI=true" 1 "apt-get install -y xvfb" \
    env -u DISPLAY -u WAYLAND_DISPLAY CI=true PATH="$bare" "$tests" "${one[@]}"
fi
[ "$fail" = 0 ] && echo "missing tools test passed"
exit "$fail"
