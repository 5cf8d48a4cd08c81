#!/usr/bin/env bash
# The command line and the files it is handed refuse what could never end or would reach
# the wrong place: each case exits at once with a message, never hangs.
set -u
bin="$1"
src="$2"
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# refused <what> <expected message> <args...>
refused() {
  local what="$1" want="$2"; shift 2
  out=$(timeout 20 "$bin" "$@" 2>&1); code=$?
  [ "$code" != 124 ] || fail "$what: still running after 20 s"
  [ "$code" != 0 ] || fail "$what: accepted"
  echo "$out" | grep -qF -- "$want" || fail "$what: no message \"$want\" in: $out"
}

refused "--frames -1" "--frames: must be a whole number" --headless --data-dir "$tmp/d" --frames -1
refused "--frames past 64 bits" "--frames: must be a whole number" \
  --headless --data-dir "$tmp/d" --frames 18446744073709551616
refused "an empty --data-dir" "--data-dir: must name a folder" --headless --data-dir '' --frames 1
[ ! -e "$tmp/d/settings.json" ] || fail "a refused run wrote settings"

printf '[{"t": 1e300, "tap": [1, 2]}]' > "$tmp/forever.json"
refused "a script without end" "is beyond a day" \
  --headless --data-dir "$tmp/d" --input "$tmp/forever.json"

# A content folder whose files lead out of it or are not files.
mkdir -p "$tmp/c/prefabs" "$tmp/outside"
cp "$src/content/build_list.json" "$tmp/c/"
printf '{"name": "secret-outside-text"}' > "$tmp/outside/secret.json"
ln -s "$tmp/outside/secret.json" "$tmp/c/prefabs/leak.json"
mkfifo "$tmp/c/prefabs/pipe.json"
out=$(timeout 60 "$bin" validate "$tmp/c"); code=$?
[ "$code" = 1 ] || fail "validate of a folder with a link out exits with $code"
echo "$out" | grep -qF '"prefabs/leak.json" leads outside the content folder' || fail "link out not reported: $out"
echo "$out" | grep -qF '"prefabs/pipe.json" is not a regular file' || fail "FIFO not reported: $out"
if echo "$out" | grep -q "secret-outside-text"; then fail "the outside file was read"; fi
echo "ok"
