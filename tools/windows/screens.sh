#!/usr/bin/env bash
# Starts the Windows program under Wine on the demo database, on a virtual display, and saves
# a screenshot of its window and of the agency year-end question.
#
# Usage: screens.sh WINE BIN_DIR OUT_DIR   (BIN_DIR holds Pestovan.exe and pestovan-demo.exe)
set -euo pipefail

wine="$1"
bin="$2"
out="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/windows/xlib.sh
. "$here/xlib.sh"
# Debian puts no wineserver on the PATH; build.sh names the one that serves this Wine.
wineserver="${WINESERVER:-/usr/lib/wine/wineserver}"

say() { printf '\n==> %s\n' "$*" >&2; }

mkdir -p "$out"
run="$(mktemp -d)"
program=""
xvfb=""
# Each step on its own: under set -e a kill of a program that has already ended would stop the
# trap there and leave the display, the Wine session and the folder behind.
cleanup() {
    if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
    "$wineserver" -k 2>/dev/null || true
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$run"
}
trap cleanup EXIT

say "Writing the demo hotel beside the program in $run"
cp -r "$bin"/. "$run/"
rm -f "$run"/tst_*.exe "$run"/*.log
(cd "$run" && "$wine" pestovan-demo.exe --dir . >/dev/null 2>&1)
# That session's desktop has no display; a program started while it lasts opens its window
# there, where no screenshot sees it.
"$wineserver" -k 2>/dev/null || true

start_xvfb
say "Starting Pestovan.exe under Wine on display $DISPLAY"
(cd "$run" && exec "$wine" Pestovan.exe >/dev/null 2>&1) &
program=$!

window="$(wait_for_window '^Murvano Otel Pestovan' 60)"
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 3 # the department list opens once the window is painted
timeout 60 import -window "$window" "$out/window.png"

# The agency button is at 16,112 in the middle panel, which starts 81 pixels down.
xdotool mousemove --window "$window" 260 213 click 1
box="$(wait_for_window '^Pestovan$' 30)"
[ -n "$box" ] || { echo "the question did not appear" >&2; exit 1; }
sleep 1
timeout 60 import -window "$box" "$out/question.png"
xdotool key --window "$box" Escape
echo "Screenshots: $out/window.png $out/question.png"
check_line_edits "$out/window.png"
