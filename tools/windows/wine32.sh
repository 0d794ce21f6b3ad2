#!/usr/bin/env bash
# Runs the 32-bit Windows program here, on a machine whose kernel executes no 32-bit code:
# 32-bit Wine (Debian's wine32:i386) under qemu's user-mode emulation of i386.
#
#   wine32.sh setup              sets the emulation up where it is missing, saying each step
#   wine32.sh run EXE [ARGS...]  runs EXE under it (in the current directory)
#   wine32.sh keep               keeps a Wine session up until `server -k` (in the background)
#   wine32.sh server ARGS...     the wineserver of this Wine, e.g. `server -k` or `server -w`
#   wine32.sh env                prints the environment `run` uses, for a shell to eval
#
# A Wine session starts its own services (wineboot, services.exe, explorer.exe, winedevice.exe
# and more) when its first program starts and ends them when its last one ends; each is one more
# emulated process start of a few seconds. `keep` holds a session open between programs.
# Each step of setup is skipped when it is done already, so setup can run before every use.
# Environment: PESTOVAN_WINEPREFIX32, default ~/.cache/pestovan-windows/wine-i686.
set -euo pipefail

prefix="${PESTOVAN_WINEPREFIX32:-${XDG_CACHE_HOME:-$HOME/.cache}/pestovan-windows/wine-i686}"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/windows/prefix.sh
. "$here/prefix.sh"
binfmt_name=pestovan-i386
binfmt=/proc/sys/fs/binfmt_misc
loader=/usr/lib/wine/wine

say() { printf '==> %s\n' "$*" >&2; }
fail() { printf 'wine32.sh: %s\n' "$*" >&2; exit 1; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# A 32-bit wineserver runs emulated as well; the host's own 64-bit one (from wine64, which
# setup installs) serves 32-bit clients at native speed.
wineserver_path() {
    local s
    for s in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32 /usr/lib/wine/wineserver; do
        [ -x "$s" ] && { echo "$s"; return; }
    done
    command -v wineserver || fail "no wineserver found; run: $0 setup"
}

setup_env() {
    export WINEPREFIX="$prefix"
    export WINEARCH=win32
    export WINELOADER="$loader"
    WINESERVER="$(wineserver_path)"
    export WINESERVER
    export WINEDEBUG="${WINEDEBUG:--all}"
    # No .NET or Gecko installer prompts, no desktop menu entries.
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
    # Wine places its shared user data high in the 4 GB address space; qemu's default
    # reservation for the emulated program leaves it no room there.
    export QEMU_RESERVED_VA="${QEMU_RESERVED_VA:-0xf7000000}"
    # A Core Duo: SSE2 and SSE3, as the package's Pentium 4 baseline, and no AVX. qemu's own
    # default offers AVX2, and its VPMASKMOVD faults on the lanes the mask leaves out, which a
    # processor never does: Qt's AVX2 drawing reads a row's last pixels that way, and the
    # window died of it when a row ended at the end of a page.
    export QEMU_CPU="${QEMU_CPU:-coreduo}"
}

setup() {
    # Debian's qemu-i386 loses the trap number of a page fault, which Wine needs: the emulator
    # is built once from the qemu source of Debian's backports with the fix (qemu-i386.sh).
    local qemu
    qemu="$("$here/qemu-i386.sh" | tail -n 1)"

    if [ ! -e "$binfmt/register" ]; then
        say "Mounting binfmt_misc on $binfmt"
        $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
    fi
    # Debian registers no qemu-i386 on an amd64 host, which normally runs 32-bit code itself.
    # F opens the emulator now, so it also serves programs in other mount namespaces. An entry
    # for another emulator (Debian's, or an older build) is taken out first.
    local entry="$binfmt/$binfmt_name"
    if [ -e "$entry" ] && ! grep -qx "interpreter $qemu" "$entry"; then
        say "Removing the binfmt_misc entry $binfmt_name of another emulator"
        echo -1 | $sudo tee "$entry" >/dev/null
    fi
    if [ -e "$binfmt/qemu-i386" ] && grep -qx enabled "$binfmt/qemu-i386"; then
        say "Disabling the binfmt_misc entry qemu-i386 (an emulator without the fix)"
        echo 0 | $sudo tee "$binfmt/qemu-i386" >/dev/null
    fi
    if [ ! -e "$entry" ]; then
        say "Registering $qemu for 32-bit x86 ELF programs with binfmt_misc"
        local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
        local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        printf '%s\n' ":$binfmt_name:M::$magic:$mask:$qemu:F" | $sudo tee "$binfmt/register" >/dev/null
    fi
    grep -qx enabled "$entry" || fail "$entry is registered but disabled"

    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        say "Adding the i386 architecture to dpkg"
        $sudo dpkg --add-architecture i386
        $sudo apt-get update
    fi
    if ! installed wine32:i386; then
        # Packages built for both architectures must be at one version in both: those amd64
        # packages that are older than the archive's move up with their i386 twins.
        say "Installing wine32:i386; these installed amd64 packages move to the archive's version:"
        $sudo apt-get update >/dev/null
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -s -y --no-install-recommends \
            wine32:i386 | sed -n 's/^Inst \([^ ]*:amd64\|[^ :]*\) \[\([^]]*\)\] (\([^ ]*\).*/    \1 \2 -> \3/p' >&2 \
            || true
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
            wine32:i386
    fi
    [ -x "$loader" ] || fail "$loader is missing although wine32:i386 is installed"
    if ! installed fonts-liberation; then
        say "Installing Liberation Sans (fonts-liberation), which stands in for Arial"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
            fonts-liberation
    fi
    # Every Wine call of every process goes through the wineserver: an emulated one makes the
    # whole session several times slower than the host's own.
    if ! installed wine64; then
        say "Installing wine64 for its wineserver, which runs natively"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wine64
    fi
    # Wine's odbc32 is a bridge to the host's driver manager, which must be 32-bit as well;
    # the SQLite ODBC driver is the 32-bit driver the SQL Server route is tried with.
    local odbc=()
    local p
    for p in libodbc2:i386 libsqliteodbc:i386; do
        installed "$p" || odbc+=("$p")
    done
    if [ ${#odbc[@]} -gt 0 ]; then
        say "Installing the host's 32-bit ODBC driver manager and SQLite driver: ${odbc[*]}"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
            "${odbc[@]}"
    fi

    setup_env
    if [ ! -f "$prefix/system.reg" ]; then
        say "Making the 32-bit Wine prefix $prefix (under a minute here)"
        mkdir -p "$(dirname "$prefix")"
        "$loader" wineboot --init >/dev/null 2>&1 || true
        "$WINESERVER" -w
        [ -f "$prefix/system.reg" ] || fail "wineboot made no prefix in $prefix"
    fi
    give_prefix_arial "$loader" "$prefix"
}

case "${1:-}" in
setup) setup ;;
run)
    shift
    [ $# -ge 1 ] || fail "usage: $0 run EXE [ARGS...]"
    setup_env
    exec "$loader" "$@"
    ;;
keep)
    setup_env
    # cmd.exe waits for a command on a pipe that never brings one: a FIFO this process holds
    # open for writing too, so that it never ends either.
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    exec 3<>"$fifo"
    rm -f "$fifo"
    exec "$loader" cmd.exe <&3 >/dev/null 2>&1
    ;;
server)
    shift
    setup_env
    exec "$WINESERVER" "$@"
    ;;
env)
    setup_env
    for v in WINEPREFIX WINEARCH WINELOADER WINESERVER WINEDEBUG WINEDLLOVERRIDES QEMU_RESERVED_VA QEMU_CPU; do
        printf 'export %s=%q\n' "$v" "${!v}"
    done
    ;;
*) sed -n '4,8s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
