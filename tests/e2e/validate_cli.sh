#!/usr/bin/env bash
# `eradash validate`: exit 0 and a clean summary for the built-in content, exit 1 with one
# line per problem for the broken fixtures, and no crash on files that are not even JSON.
set -u
bin="$1"
src="$2"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$bin" validate) || fail "built-in content does not validate: $out"
echo "$out" | tail -1 | grep -q "0 problem(s)" || fail "unexpected summary: $out"

out=$("$bin" validate "$src/tests/fixtures/broken"); code=$?
[ "$code" = 1 ] || fail "broken fixtures exit with $code, not 1"
diff <(echo "$out" | sed '$d') "$src/tests/fixtures/broken/expected.txt" || fail "messages differ from expected.txt"
echo "$out" | tail -1 | grep -q "problem(s)" || fail "no summary line"

# Garbage of every kind must be reported, never crash.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scenes" "$tmp/prefabs"
printf '{"scenes": ["scenes/a.json", "../../etc/passwd", 7]}' > "$tmp/build_list.json"
head -c 3000 /dev/urandom > "$tmp/scenes/a.json"
printf '[[[[[[[[[[[[' > "$tmp/prefabs/deep.json"
printf '{"name": 5, "children": {"x": 1}}' > "$tmp/prefabs/odd.json"
"$bin" validate "$tmp" > "$tmp/out.txt"; code=$?
[ "$code" = 1 ] || fail "garbage folder exits with $code"
grep -q "not a path inside the content folder" "$tmp/out.txt" || fail "escaping scene path not reported"
echo "ok"
