#!/usr/bin/env bash
# A level designer's loop through the real binary: `--content DIR --watch` reloads a saved
# level (a broken save is reported once and the old level keeps running), `--start-at`
# starts part-way, and `map` writes a picture of a level.
set -u
bin="$1"
src="$2"
fail() { echo "FAIL: $*"; [ -f "$tmp/err" ] && sed 's/^/  stderr: /' "$tmp/err"; exit 1; }
tmp=$(mktemp -d)
trap '[ "$pid" != 0 ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
pid=0

mkdir -p "$tmp/levels/scenes"
cp "$src/content/scenes/Level 1.json" "$tmp/levels/scenes/"
echo '{"scenes": ["scenes/Level 1.json"]}' > "$tmp/levels/build_list.json"
level="$tmp/levels/scenes/Level 1.json"
add_coin() {  # name [extra field]
    python3 - "$level" "$1" "${2:-}" <<'PY'
import json, sys
path, name, extra = sys.argv[1:4]
doc = json.load(open(path))
coin = {"prefab": "track/coin", "name": name, "transform": {"position": [1, 0, 30]}}
if extra: coin[extra] = 3
doc["objects"] = [o for o in doc["objects"] if not o.get("name", "").startswith("Live")] + [coin]
json.dump(doc, open(path + ".tmp", "w"))
PY
    mv "$level.tmp" "$level"  # as editors save: a new file renamed over the old one
}
# Waits up to 5 s for a pattern in a file.
wait_for() {
    for _ in $(seq 50); do grep -q "$2" "$1" && return 0; sleep 0.1; done
    return 1
}

# Ten seconds at the wall clock's pace: time for three saves.
"$bin" --headless --content "$tmp/levels" --watch --trace --frames 600 \
    --data-dir "$tmp/data" > "$tmp/trace" 2> "$tmp/err" &
pid=$!
wait_for "$tmp/trace" '"event":"scene"' || fail "the game did not start"
add_coin LiveCoin
wait_for "$tmp/trace" '"event":"reloaded".*"added":\["LiveCoin"\]' || fail "a good save was not reloaded"
grep -q "reloading Level 1" "$tmp/err" || fail "no line on stderr for the reload"

add_coin LiveBroken bogus
wait_for "$tmp/err" 'unknown key "bogus"' || fail "a broken save was not reported"
[ "$(grep -c 'still playing the last good version' "$tmp/err")" = 1 ] || fail "problems not told once"
add_coin LiveFixed
wait_for "$tmp/err" "problems fixed" || fail "a fixed save did not clear the problems"
wait_for "$tmp/trace" '"added":\["LiveFixed"\]' || fail "the fixed save was not reloaded"
kill $pid; wait $pid 2>/dev/null; pid=0

out=$("$bin" --headless --start-at 60 --trace --frames 30 --data-dir "$tmp/data2") ||
    fail "--start-at run failed"
echo "$out" | grep -q '"event":"start_at".*"distance":60' || fail "--start-at did not start at 60"
echo "$out" | grep '"event":"state"' | head -1 | grep -q Playing || fail "--start-at did not go straight to Playing"

"$bin" map "Level 2" -o "$tmp/map.png" > "$tmp/map.txt" || fail "map failed: $(cat "$tmp/map.txt")"
grep -q "3 of 3 endings" "$tmp/map.txt" || fail "map: $(cat "$tmp/map.txt")"
python3 - "$tmp/map.png" <<'PY' || fail "map is not a tall PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n"
w, h = struct.unpack(">II", data[16:24])
assert h > 4 * w, (w, h)
PY
"$bin" map "../../etc/passwd" -o "$tmp/x.png" 2> "$tmp/err" && fail "a level outside the build list was drawn"
grep -q "no scene" "$tmp/err" || fail "no clear error for an unknown level"
echo "ok"
