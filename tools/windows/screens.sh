#!/usr/bin/env bash
# Starts the Windows program under Wine on the demo database, on a virtual display, and saves
# a screenshot of its window and of the agency year-end question.
#
# Usage: screens.sh WINE BIN_DIR OUT_DIR   (BIN_DIR holds Pestovan.exe and pestovan-demo.exe)
set -euo pipefail

wine="$1"
bin="$2"
out="$3"
display=":${PESTOVAN_SCREEN_DISPLAY:-87}"

say() { printf '\n==> %s\n' "$*" >&2; }

# The id of the first window whose name matches $1, waiting up to $2 seconds for it.
wait_for_window() {
    local id=""
    for _ in $(seq "$2"); do
        id="$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && break
        sleep 1
    done
    echo "$id"
}

mkdir -p "$out"
run="$(mktemp -d)"
program=""
xvfb=""
trap 'kill "$program" "$xvfb" 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$run"' EXIT

say "Writing the demo hotel beside the program in $run"
cp -r "$bin"/. "$run/"
rm -f "$run"/tst_*.exe "$run"/*.log
(cd "$run" && "$wine" pestovan-demo.exe --dir . >/dev/null 2>&1)

say "Starting Pestovan.exe under Wine on display $display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
sleep 2
(cd "$run" && exec "$wine" Pestovan.exe >/dev/null 2>&1) &
program=$!

window="$(wait_for_window '^Murvano Otel Pestovan' 60)"
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 3 # the department list opens once the window is painted
import -window "$window" "$out/window.png"

# The agency button is at 16,112 in the middle panel, which starts 81 pixels down.
xdotool mousemove --window "$window" 260 213 click 1
box="$(wait_for_window '^Pestovan$' 30)"
[ -n "$box" ] || { echo "the question did not appear" >&2; exit 1; }
sleep 1
import -window "$box" "$out/question.png"
xdotool key --window "$box" Escape
echo "Screenshots: $out/window.png $out/question.png"
