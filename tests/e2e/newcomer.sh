#!/usr/bin/env bash
# The first minutes of a newcomer, as the README leads them: the help comes fast and names
# ./play; without a display the game says what happened in words, not JSON; a screenshot
# without a display is one clear error; keys start a level and press NEXT; the trace shows
# the year and the effects; an installed copy plays from its own folder.
#   bash newcomer.sh <eradash binary> <source dir>
set -uo pipefail
bin=${1:?eradash binary}
src=${2:?source dir}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY)

# ./play itself, where this binary is the one ./play runs (the dev preset).
if [ "$(realpath "$bin")" = "$(realpath "$src/build/dev/eradash" 2>/dev/null)" ]; then
  # The best of up to three tries: the time it takes, not that of a busy moment of the machine.
  ms=999999
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$src/play" --help >"$work/help.out" 2>"$work/help.err" || bad "./play --help failed: $(cat "$work/help.err")"
    took=$((($(date +%s%N) - start) / 1000000))
    [ "$took" -lt "$ms" ] && ms=$took
    [ "$ms" -lt 2000 ] && break
  done
  echo "./play --help on a built tree: $ms ms"
  [ "$ms" -lt 2000 ] || bad "./play --help took $ms ms at best (2 s at most)"
  grep -q "^Usage: ./play " "$work/help.out" || bad "the help does not name ./play: $(head -3 "$work/help.out")"
  [ -s "$work/help.err" ] && bad "./play --help wrote to stderr: $(head -3 "$work/help.err")"

  "${nodisplay[@]}" "$src/play" --data-dir "$work/play" >"$work/play.out" 2>"$work/play.err" ||
    bad "./play without a display failed: $(tail -3 "$work/play.err")"
  grep -q '^{' "$work/play.out" && bad "./play without a display printed JSON: $(grep -m1 '^{' "$work/play.out")"
  grep -q "^headless: the bot played 3 level(s)" "$work/play.out" || bad "no summary: $(cat "$work/play.out")"
  grep -q "./play --web" "$work/play.out" || bad "no hint at the window or the web version"
  [ "$(grep -c '^bot: level ' "$work/play.err")" = 3 ] || bad "not one line per level: $(cat "$work/play.err")"
  echo "./play without a display: $(head -1 "$work/play.out")"

  "${nodisplay[@]}" "$src/play" --screenshot "$work/x.png" --frames 60 >"$work/shot.out" 2>"$work/shot.err"
  code=$?
  [ "$code" = 2 ] || bad "./play --screenshot without a display: exit $code, not 2"
  [ "$(wc -l <"$work/shot.err")" = 1 ] || bad "not one line: $(cat "$work/shot.err")"
fi

# The binary run directly.
"$bin" --help | grep -q "^Usage: eradash " || bad "eradash --help does not name eradash"
for args in "--screenshot $work/y.png --frames 60" "--window 540x960 --frames 5"; do
  "${nodisplay[@]}" "$bin" $args --data-dir "$work/d1" >"$work/o.out" 2>"$work/o.err"
  code=$?
  lines=$(wc -l <"$work/o.err")
  echo "eradash $args without a display: exit $code: $(cat "$work/o.err")"
  { [ "$code" = 2 ] && [ "$lines" = 1 ] && [ ! -s "$work/o.out" ]; } ||
    bad "without a display: exit $code and $lines line(s), wanted 2 and one line"
done
[ -e "$work/y.png" ] && bad "a picture was made without a display"
"$bin" --headless --screenshot "$work/z.png" --frames 5 2>"$work/h.err"
code=$?
{ [ "$code" = 2 ] && grep -q -- "--screenshot needs a window" "$work/h.err"; } ||
  bad "--headless --screenshot: exit $code: $(cat "$work/h.err")"

# Keys: Space starts the level, Enter on the win panel loads the next one. A level of the
# fixture content that is won running straight ahead.
cat >"$work/keys.json" <<'JSON'
[{"t": 5.6, "key": "Space", "until": 5.7},
 {"t": 28.0, "key": "Enter", "until": 28.1}]
JSON
"$bin" --headless --trace --content "$src/tests/fixtures/newcomer" --input "$work/keys.json" \
  --data-dir "$work/keys" --seed 3 --frames 2000 >"$work/keys.jsonl" 2>"$work/keys.err" ||
  bad "the key script failed: $(tail -3 "$work/keys.err")"
steps=$(grep -E '"event":"(state|button|scene)"' "$work/keys.jsonl" |
  sed -E 's/.*"event":"([a-z]+)".*"(state|method|scene)":"([^"]*)".*/\1 \3/' | tr '\n' ',')
want="scene One,state Waiting,button OnTap,state Playing,state Finish,state Win,button NextLevel,state Start,scene Two,state Waiting,"
[ "$steps" = "$want" ] || bad "keys: got $steps"$'\n'"      wanted $want"

# The trace of a bot run: only JSON on stdout, with years, effects and the height.
"$bin" --headless --trace --bot --data-dir "$work/bot" --seed 3 >"$work/bot.jsonl" 2>"$work/bot.err" ||
  bad "bot run failed"
python3 - "$work/bot.jsonl" <<'PY' || fail=1
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]  # every line must be JSON
kinds = {e["event"] for e in events}
problems = [k for k in ("year", "effect", "player") if k not in kinds]
years = [e["year"] for e in events if e["event"] == "year"]
effects = {e["kind"] for e in events if e["event"] == "effect"}
if not all("y" in e for e in events if e["event"] == "player"): problems.append("player height")
if not {"pickup", "gate"} <= effects: problems.append("effect kinds %s" % sorted(effects))
print("bot trace: %d lines, %d year changes (%s ...), effects %s" % (len(events), len(years), ", ".join(years[:3]), sorted(effects)))
if problems:
    print("FAIL: the trace lacks", problems)
    sys.exit(1)
PY

# --log-level: the debug log is there when asked for, not otherwise.
"$bin" --headless --bot --log-level debug --data-dir "$work/log" --seed 3 >/dev/null 2>"$work/debug.err"
grep -q '^\[debug\] ' "$work/debug.err" || bad "--log-level debug shows no debug line"
grep -q '^\[debug\] ' "$work/bot.err" && bad "debug lines without --log-level debug"
"$bin" --log-level loud --help >/dev/null 2>&1 && bad "--log-level loud was taken"

# An install into a folder of its own plays its own copy of the content: its build list is
# cut to the second level here, which the source tree's is not.
build=$(dirname "$bin")
if [ -f "$build/cmake_install.cmake" ]; then
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
    bad "cmake --install failed: $(tail -3 "$work/install.log")"
  for f in bin/eradash share/eradash/content/build_list.json share/applications/eradash.desktop \
    share/icons/hicolor/scalable/apps/eradash.svg; do
    [ -e "$prefix/$f" ] || bad "the install has no $f"
  done
  echo '{"scenes": ["scenes/Level 2.json"]}' >"$prefix/share/eradash/content/build_list.json"
  env -u ERADASH_CONTENT "$prefix/bin/eradash" --headless --bot --data-dir "$work/installed" \
    >"$work/inst.out" 2>"$work/inst.err" || bad "the installed game failed: $(tail -3 "$work/inst.err")"
  grep -q "^bot: level 1 | Level 2 |" "$work/inst.err" ||
    bad "the installed game did not play its own content: $(cat "$work/inst.err")"
  grep -q "^To see the game: eradash " "$work/inst.out" || bad "the installed game's hint: $(cat "$work/inst.out")"
  echo "installed game: $(head -1 "$work/inst.err")"
fi

[ "$fail" = 0 ] && echo "newcomer test passed"
exit "$fail"
