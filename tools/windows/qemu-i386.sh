#!/usr/bin/env bash
# Builds, once, the emulator that runs the 32-bit Windows program here: qemu-i386 (user-mode
# emulation of 32-bit x86) from Debian's own qemu source with qemu-i386-trapno.patch, into a
# cache outside the repository, reused while this script and the patch are unchanged.
#
# The patch puts trap number 14 into the signal context of a SIGSEGV that a guest page fault
# raised, as the Linux kernel does. Debian's qemu leaves -1 there, and Wine, which tells page
# faults from other faults by that number, then raises an illegal instruction for every guard
# page and every page committed on first touch, so no 32-bit Windows program runs.
#
# Usage: tools/windows/qemu-i386.sh   (prints the emulator's path on its last line)
# Environment: PESTOVAN_WINDOWS_CACHE, default ~/.cache/pestovan-windows; JOBS, default nproc.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cache="${PESTOVAN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pestovan-windows}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
dir="$cache/qemu-i386"
binary="$dir/qemu-i386"
stamp_text="$(cat "$0" "$here/qemu-i386-trapno.patch" | sha1sum | cut -c1-12)"

say() { printf '\n==> %s\n' "$*" >&2; }

if [ -x "$binary" ] && [ "$(cat "$dir/.pestovan-stamp" 2>/dev/null)" = "$stamp_text" ]; then
    echo "$binary"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
for p in gcc meson ninja-build pkg-config libglib2.0-dev python3 dpkg-dev xz-utils patch; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "Installing what qemu's build needs: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "qemu-i386.sh: no deb-src line in the apt sources; tools/windows/build-qt.sh adds one" >&2
    exit 1
fi

say "Fetching Debian's qemu source and patching its i386 signal frames"
rm -rf "$dir"
mkdir -p "$dir/src"
(cd "$dir/src" && apt-get source --download-only qemu >/dev/null \
    && dpkg-source --no-check -x qemu_*.dsc qemu >/dev/null)
patch -d "$dir/src/qemu" -p1 <"$here/qemu-i386-trapno.patch"

say "Building qemu-i386 alone (a few minutes)"
mkdir -p "$dir/src/qemu/build"
(cd "$dir/src/qemu/build" && ../configure --target-list=i386-linux-user --disable-system \
    --disable-tools --disable-docs --disable-werror --disable-install-blobs >/dev/null \
    && ninja -j "$jobs" qemu-i386 >/dev/null)
cp "$dir/src/qemu/build/qemu-i386" "$binary"
rm -rf "$dir/src"
echo "$stamp_text" >"$dir/.pestovan-stamp"
echo "$binary"
