#!/usr/bin/env bash
# Executes the 32-bit package as a hotel gets it, under 32-bit Wine on qemu (wine32.sh), and
# holds what it does against the Linux build of the same source:
#
#   0. A guard page reaches a small test program as a guard page, as on Windows; otherwise the
#      emulator loses the trap number of page faults (Debian's qemu-i386 does; qemu-i386.sh
#      builds one that does not) and nothing else can run (it stops here).
#   1. On an empty Database.Ini it writes the five default keys, byte for byte as the Linux
#      build does, and says that it cannot reach the database they name.
#   2. On the demo database it runs the agency year-end through its window; the database
#      afterwards holds the rows the Linux build writes on a copy of the same database, in
#      every column but SAAT (the time of day).
#   3. Screenshots: win32-window.png, win32-question.png, win32-done.png in OUT_DIR; the two
#      line edits must show their texts.
#   4. The SQL Server route once (unless PESTOVAN_SMOKE32_ODBC=0): the program's ODBC calls
#      through Wine's odbc32 and the host's 32-bit unixODBC to the host's 32-bit SQLite ODBC
#      driver, registered under the name "SQL Server" and opening a copy of the demo database;
#      the window must show the department list read that way (win32-odbc.png).
#
# Usage: smoke32.sh ZIP LINUX_BIN OUT_DIR   (LINUX_BIN holds the Linux Pestovan and
#                                             pestovan-demo)
# Every Wine process starts in a few seconds under the emulator qemu-i386.sh builds; the four
# stages took two to four minutes here, most of it this script's waits.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
zip="$(realpath "$1")"
linux="$(realpath "$2")"
out="$3"
wine32="$here/wine32.sh"
# shellcheck source=tools/windows/xlib.sh
. "$here/xlib.sh"

say() { printf '\n==> %s\n' "$*" >&2; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
started=$(date +%s)
stage_started=$started
elapsed() {
    local now
    now=$(date +%s)
    printf '    (%s: %d s; %d s in all)\n' "$1" $((now - stage_started)) $((now - started)) >&2
    stage_started=$now
}

mkdir -p "$out"
out="$(realpath "$out")"
work="$(mktemp -d)"
program=""
xvfb=""
# Each step on its own: under set -e a kill of a program that has already ended would stop the
# trap there and leave the display, the Wine session and the folder behind.
cleanup() {
    if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
    "$wine32" server -k 2>/dev/null || true
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

"$wine32" setup
start_xvfb
echo "Virtual display $DISPLAY"
# One Wine session for all the stages: its services start once, not once for each program.
# A session left by another run may have a desktop on another display, or none.
"$wine32" server -k 2>/dev/null || true
"$wine32" keep &
elapsed "setup"

# --- 0. The emulation itself -----------------------------------------------------------------

# A guard page must reach the program as one. Where the emulator loses the fault's trap number,
# Wine raises an illegal instruction instead, Wine's own driver host dies of it, and the stages
# below would fail, slowly, for no fault of the program.
say "Stage 0: whether this Wine on this emulator reports a guard page as Windows does"
i686-w64-mingw32-gcc-posix -O1 -o "$work/guardpage.exe" "$here/guardpage.c"
if ! (cd "$work" && "$wine32" run guardpage.exe >"$work/guardpage.out" 2>&1); then
    sed 's/^/    /' "$work/guardpage.out" >&2
    fail "a guard page reached the program as another exception (c000001d: an illegal
      instruction). The emulator puts no trap number for a page fault into the signal's
      context, so Wine cannot tell a page fault from other faults, and no 32-bit program of
      any size runs on it: is the binfmt_misc entry pestovan-i386 the emulator that
      qemu-i386.sh builds? See the README, \"The 32-bit program under emulation\"."
fi
elapsed "stage 0"

# A hotel unzips the package and copies its folder's files beside the hotel system.
unpack() {
    mkdir -p "$1"
    unzip -q "$zip" -d "$work/unzipped-$$"
    cp -r "$work/unzipped-$$"/*/. "$1/"
    rm -rf "$work/unzipped-$$"
}

# Starts the program in directory $1: the 32-bit one under Wine ("win32") or the Linux one.
start_program() {
    local dir="$1" kind="$2"
    if [ "$kind" = win32 ]; then
        (cd "$dir" && exec "$wine32" run Pestovan.exe >"$dir/wine.out" 2>&1) &
    else
        # The program finds Database.Ini beside itself, as on Windows.
        cp "$linux/Pestovan" "$dir/"
        (cd "$dir" && exec env -u QT_QPA_PLATFORM ./Pestovan -platform xcb \
            >"$dir/linux.out" 2>&1) &
    fi
    program=$!
}

# Waits up to $1 seconds for the program to end, then ends it and says so: under Wine a process
# now and then stays in Wine's process exit after its windows have closed (see the README).
stop_program() {
    local _
    for _ in $(seq "$1"); do
        kill -0 "$program" 2>/dev/null || break
        sleep 1
    done
    if kill -0 "$program" 2>/dev/null; then
        echo "    (the program had not ended $1 s after Kapat; ended by this script)" >&2
    fi
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
}

# Clicks at $2,$3 in window $1 and presses keys in the window that has the focus then.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
press() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key "$2"
}

# The window name of the boxes: the program's name.
box_name='^Pestovan$'
main_name='^Murvano Otel Pestovan'
# Kapat at 438,6 in the bottom panel, which starts 62 pixels above the 455-pixel window's end.
kapat_x=475
kapat_y=411

# --- 1. Empty Database.Ini -------------------------------------------------------------------

first_run() {
    local dir="$1" kind="$2" wait="$3"
    : >"$dir/Database.Ini"
    start_program "$dir" "$kind"
    local box
    box="$(wait_for_window "$box_name" "$wait")"
    [ -n "$box" ] || fail "$kind: no message box on an empty Database.Ini (see $dir/*.out)"
    sleep 3
    [ "$kind" = win32 ] && import -window "$box" "$out/win32-missing.png"
    press "$box" Return
    local window
    window="$(wait_for_window "$main_name" 30)"
    [ -n "$window" ] && click "$window" $kapat_x $kapat_y
    stop_program 30
}

say "Stage 1: the 32-bit program on an empty Database.Ini"
unpack "$work/empty-win32"
first_run "$work/empty-win32" win32 600
elapsed "stage 1, Wine"
mkdir -p "$work/empty-linux"
first_run "$work/empty-linux" linux 60
if ! cmp "$work/empty-linux/Database.Ini" "$work/empty-win32/Database.Ini"; then
    echo "Linux:" >&2
    od -c "$work/empty-linux/Database.Ini" | head -20 >&2
    echo "32-bit Windows:" >&2
    od -c "$work/empty-win32/Database.Ini" | head -20 >&2
    fail "the 32-bit program wrote other bytes into an empty Database.Ini"
fi
[ "$(grep -c '=' "$work/empty-win32/Database.Ini")" -eq 5 ] \
    || fail "the default Database.Ini holds other than five keys"
echo "Database.Ini written by both, byte for byte the same:"
tr -d '\r' <"$work/empty-win32/Database.Ini" | sed 's/^/    /'
echo "Its message: $out/win32-missing.png"
elapsed "stage 1, Linux and comparison"

# --- 2. The agency year-end on the demo database ---------------------------------------------

# The rows of every table, every column but SAAT, in one order, each value with its type.
dump_rows() {
    local db="$1" table columns
    for table in $(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'table' AND
                                  name NOT LIKE 'sqlite_%' ORDER BY name"); do
        columns="$(sqlite3 "$db" "SELECT group_concat('\"' || name || '\"', ',')
                                  FROM pragma_table_info('$table') WHERE upper(name) <> 'SAAT'")"
        sqlite3 -cmd '.mode quote' "$db" \
            "SELECT '$table', $columns FROM \"$table\" ORDER BY $columns"
    done
}

year_end() {
    local dir="$1" kind="$2" wait="$3" prefix="$4"
    start_program "$dir" "$kind"
    local window
    window="$(wait_for_window "$main_name" "$wait")"
    [ -n "$window" ] || fail "$kind: the window did not appear (see $dir/*.out)"
    # The department list fills once the window is painted, slowly under emulation; the
    # window is ready when the label beside the combo box shows the department's code.
    local shot="$work/$kind-window.png"
    local _
    for _ in $(seq $((wait / 5))); do
        import -window "$window" "$shot" 2>/dev/null \
            && [ "$(ink_pixels "$shot" 30x14+161+103)" -ge 10 ] && break
        sleep 5
    done
    sleep "$5"
    [ -n "$prefix" ] && import -window "$window" "$out/$prefix-window.png"
    # The agency button is at 16,112 in the middle panel, which starts 81 pixels down.
    click "$window" 260 213
    local box
    box="$(wait_for_window "$box_name" "$wait")"
    [ -n "$box" ] || fail "$kind: the question did not appear"
    sleep "$5"
    [ -n "$prefix" ] && import -window "$box" "$out/$prefix-question.png"
    # Evet is the question's default button.
    press "$box" Return
    local done_box=""
    for _ in $(seq "$wait"); do
        done_box="$(wait_for_window "$box_name" 1)"
        [ -n "$done_box" ] && [ "$done_box" != "$box" ] && break
        done_box=""
    done
    [ -n "$done_box" ] || fail "$kind: no box after the answer"
    sleep "$5"
    [ -n "$prefix" ] && import -window "$done_box" "$out/$prefix-done.png"
    press "$done_box" Return
    sleep 2
    click "$window" $kapat_x $kapat_y
    stop_program 30
}

say "Stage 2: the agency year-end on the demo database"
mkdir -p "$work/demo"
"$linux/pestovan-demo" --dir "$work/demo" >/dev/null
unpack "$work/demo-win32"
cp -r "$work/demo/." "$work/demo-win32/"
mkdir -p "$work/demo-linux"
cp -r "$work/demo/." "$work/demo-linux/"
year_end "$work/demo-win32" win32 600 win32 8
elapsed "stage 2, Wine"
year_end "$work/demo-linux" linux 60 "" 1

dump_rows "$work/demo/DB/Demo.sqlite" >"$work/before.txt"
dump_rows "$work/demo-linux/DB/Demo.sqlite" >"$work/linux.txt"
dump_rows "$work/demo-win32/DB/Demo.sqlite" >"$work/win32.txt"
cmp -s "$work/before.txt" "$work/linux.txt" && fail "the Linux build wrote no rows"
if ! diff -u "$work/linux.txt" "$work/win32.txt" >"$work/rows.diff"; then
    head -40 "$work/rows.diff" >&2
    fail "the 32-bit program's database differs from the Linux build's"
fi
echo "The year-end wrote the same rows under 32-bit Windows as under Linux:"
{ diff "$work/before.txt" "$work/win32.txt" || true; } | sed -n 's/^> /    /p' | head -20
tail -n 1 "$work/demo-win32/Pestovan.log" 2>/dev/null | sed 's/^/    log: /' || true
check_line_edits "$out/win32-window.png"
echo "Screenshots: $out/win32-window.png $out/win32-question.png $out/win32-done.png"
elapsed "stage 2, Linux and comparison"

# --- 3. ODBC ---------------------------------------------------------------------------------

# Wine's odbc32 hands every call to the host's unixODBC, in the same 32-bit process. The SQL
# Server route asks for the driver "SQL Server", which a private odbcinst.ini gives to the
# host's 32-bit SQLite ODBC driver; its DATABASE is then a file, here a copy of the demo
# database. The connection, the business date and the department list are plain SQL that
# SQLite runs as SQL Server would, so the window fills its list through 32-bit ODBC: the
# values fetched, their lengths (SQLLEN, 4 bytes in a 32-bit program) and the Turkish texts.
if [ "${PESTOVAN_SMOKE32_ODBC:-1}" = 1 ]; then
    say "Stage 3: the SQL Server route through Wine's ODBC to the host's 32-bit SQLite driver"
    odbc="$work/odbc-win32"
    unpack "$odbc"
    cp "$work/demo/DB/Demo.sqlite" "$work/odbc.sqlite"
    mkdir -p "$work/odbcini"
    printf '[SQL Server]\nDriver=/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so\n' \
        >"$work/odbcini/odbcinst.ini"
    : >"$work/odbcini/odbc.ini"
    printf '[Database]\r\nSQL Server 2000=1\r\n[SQL Server Params]\r\nServer Name=yerel\r\nDatabase Name=%s\r\n' \
        "$work/odbc.sqlite" >"$odbc/Database.Ini"
    export ODBCSYSINI="$work/odbcini"
    start_program "$odbc" win32
    window="$(wait_for_window "$main_name" 600)"
    [ -n "$window" ] || fail "win32: no window on the SQL Server route (see $odbc/wine.out)"
    # A box in front of the window is a failure to connect or to read: keep it and say so.
    for _ in $(seq 120); do
        import -window "$window" "$work/odbc.png" 2>/dev/null \
            && [ "$(ink_pixels "$work/odbc.png" 30x14+161+103)" -ge 10 ] && break
        box="$(wait_for_window "$box_name" 1)"
        if [ -n "$box" ]; then
            import -window "$box" "$out/win32-odbc-box.png"
            fail "win32: a box on the SQL Server route instead of the list ($out/win32-odbc-box.png)"
        fi
        sleep 5
    done
    sleep 8
    import -window "$window" "$out/win32-odbc.png"
    [ "$(ink_pixels "$out/win32-odbc.png" 30x14+161+103)" -ge 10 ] \
        || fail "win32: the department list stayed empty on the SQL Server route"
    click "$window" $kapat_x $kapat_y
    stop_program 30
    unset ODBCSYSINI
    echo "The window of the SQL Server route, its list read through 32-bit ODBC: $out/win32-odbc.png"
    elapsed "stage 3, Wine"
fi
echo "The 32-bit package passed its stages under Wine in $(( $(date +%s) - started )) s."
