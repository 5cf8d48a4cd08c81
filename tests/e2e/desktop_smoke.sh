#!/usr/bin/env bash
# The real game in a real window on a private X server: Level 1 driven by an input
# script, screenshots at the opening shot, in play and at the ending. Checks that each
# picture shows something, that they differ, that the game exits cleanly and that it
# wrote its stored settings on quit.
#   bash desktop_smoke.sh <eradash binary> <source dir>
# Skips where there is no Xvfb or the binary has no desktop backend (fails instead under
# CI=true: see lib/missing_tool.bash).
set -euo pipefail
bin=${1:?eradash binary}
src=${2:?source dir}
png="python3 $src/tests/e2e/png_stats.py"
source "$src/tests/e2e/lib/missing_tool.bash"

if ! command -v Xvfb >/dev/null 2>&1; then
  missing_tool "Xvfb is not installed, so the game cannot open a window here" \
    "sudo apt-get install -y xvfb xauth (or scripts/deps --install)"
fi
if ! "$bin" --help 2>/dev/null | grep -q -- "--screenshot"; then
  missing_tool "this eradash has no desktop backend" \
    "sudo apt-get install -y libsdl2-dev libopenal-dev libgles-dev, then rebuild"
fi

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# One tap starts the run; the character then runs the level to its end by itself.
cat >"$work/script.json" <<'JSON'
[{"t": 5.6, "tap": [270, 480]}]
JSON
common=(--scene "Level 1" --seed 7 --input "$work/script.json")

# Where the moments fall: the headless game replays the same script frame for frame.
"$bin" --headless "${common[@]}" --data-dir "$work/headless" --trace --frames 4000 >"$work/trace.jsonl" 2>"$work/headless.log" || {
  echo "FAIL: the headless replay failed"; cat "$work/headless.log"; exit 1; }
frame_of() { grep -m1 "\"state\":\"$1\"" "$work/trace.jsonl" | sed -E 's/.*"frame":([0-9]+).*/\1/'; }
playing=$(frame_of Playing || true)
ending=$( (grep -m1 -E '"state":"(Win|Lose)"' "$work/trace.jsonl" || true) | sed -E 's/.*"frame":([0-9]+).*/\1/')
if [ -z "$playing" ] || [ -z "$ending" ]; then
  echo "FAIL: the scripted run never reached play and an ending"; tail -5 "$work/trace.jsonl"; exit 1
fi

fail=0
shoot() {  # name frames
  local dir="$work/data-$1"
  if ! "$bin" "${common[@]}" --touch --window 540x960 --data-dir "$dir" --frames "$2" \
      --screenshot "$work/$1.png" --stats >"$work/$1.out" 2>"$work/$1.log"; then
    echo "FAIL: $1: eradash exited with an error"; cat "$work/$1.log"; fail=1; return
  fi
  if [ ! -s "$dir/settings.json" ]; then
    echo "FAIL: $1: no settings.json in the data folder after quitting"; fail=1
  fi
  read -r w h spread colours < <($png stats "$work/$1.png")
  echo "$1: frame $2, ${w}x${h}, luminance spread $spread, $colours colours; $(grep -o '[0-9.]* frames per second.*' "$work/$1.log" || true)"
  if [ "$w" != 540 ] || [ "$h" != 960 ]; then echo "FAIL: $1: picture is ${w}x${h}, not 540x960"; fail=1; fi
  if awk "BEGIN{exit !($spread < 6 || $colours < 40)}"; then echo "FAIL: $1: the picture is blank"; fail=1; fi
}

shoot intro 60
shoot play $((playing + 150))
shoot ending $((ending + 120))
[ "$fail" = 0 ] || exit 1

for pair in "intro play" "play ending" "intro ending"; do
  set -- $pair
  d=$($png diff "$work/$1.png" "$work/$2.png")
  echo "difference $1/$2: $d"
  if awk "BEGIN{exit !($d < 3)}"; then echo "FAIL: $1 and $2 look the same"; fail=1; fi
done

# Escape during the run holds the game under the pause overlay: two pictures 60 frames
# apart are the same picture, and not the running game's.
cat >"$work/pause.json" <<'JSON'
[{"t": 5.6, "tap": [270, 480]}, {"t": 9.0, "key": "Escape", "until": 9.05}]
JSON
for n in 600 660; do
  if ! "$bin" --scene "Level 1" --seed 7 --input "$work/pause.json" --touch --window 540x960 \
      --data-dir "$work/data-pause$n" --frames "$n" --screenshot "$work/pause$n.png" \
      >"$work/pause$n.out" 2>"$work/pause$n.log"; then
    echo "FAIL: pause: eradash exited with an error"; cat "$work/pause$n.log"; fail=1
  fi
done
if [ -s "$work/pause600.png" ] && [ -s "$work/pause660.png" ]; then
  held=$($png diff "$work/pause600.png" "$work/pause660.png")
  apart=$($png diff "$work/pause600.png" "$work/play.png")
  echo "pause: difference while held $held, from the running game $apart"
  if awk "BEGIN{exit !($held > 0.01)}"; then echo "FAIL: the paused game moved"; fail=1; fi
  if awk "BEGIN{exit !($apart < 3)}"; then echo "FAIL: the pause shows no overlay"; fail=1; fi
fi

# A missing display is reported in one line, with the way out.
if env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --data-dir "$work/nodisplay" --frames 5 >"$work/nodisplay.out" 2>"$work/nodisplay.log"; then
  echo "FAIL: without a display eradash claimed success"; fail=1
else
  code=$?
  if [ "$code" != 2 ] || ! grep -q -- "--headless" "$work/nodisplay.log"; then
    echo "FAIL: without a display: exit $code, expected 2 and a hint at --headless"; cat "$work/nodisplay.log"; fail=1
  fi
fi

if [ -n "${ERADASH_SHOTS:-}" ]; then cp "$work"/{intro,play,ending,pause600}.png "$ERADASH_SHOTS"/; fi
[ "$fail" = 0 ] && echo "desktop smoke test passed"
exit "$fail"
