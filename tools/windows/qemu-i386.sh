#!/usr/bin/env bash
# Builds, once, the emulator that runs the 32-bit Windows program here: qemu-i386 (user-mode
# emulation of 32-bit x86) from the qemu source that Debian's bookworm-backports carries (10.0),
# with qemu-i386-trapno.patch, into a cache outside the repository, reused while this script
# and the patch are unchanged.
#
# The patch puts trap number 14 into the signal context of a SIGSEGV that a guest page fault
# raised, as the Linux kernel does. Debian's qemu (7.2 in bookworm, 10.0 in its backports)
# leaves -1 there, and Wine, which tells page faults from other faults by that number, then
# raises an illegal instruction for every guard page and every page committed on first touch,
# so no 32-bit Windows program runs. 10.0 rather than bookworm's 7.2: it starts a Wine process
# in seconds, where 7.2 takes a minute of emulated CPU for each.
#
# Nothing is added to the machine's apt sources and no package of the backports is installed:
# the backports' index is read into the cache, and the source tarball and the Meson that qemu
# 10 needs (1.5 or later; bookworm has 1.0) are fetched from it with the hashes of its signed
# index and unpacked there.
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
fail() { printf 'qemu-i386.sh: %s\n' "$*" >&2; exit 1; }

if [ -x "$binary" ] && [ "$(cat "$dir/.pestovan-stamp" 2>/dev/null)" = "$stamp_text" ]; then
    echo "$binary"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
for p in gcc ninja-build pkg-config libglib2.0-dev python3 python3-venv xz-utils patch; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "Installing what qemu's build needs: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

rm -rf "$dir"
mkdir -p "$dir/src" "$dir/apt/lists/partial"
apt_dir="$dir/apt"
cat >"$apt_dir/backports.sources" <<'EOF'
Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/backports.sources" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o APT::Sandbox::User=root)
mkdir -p "$apt_dir/cache/archives/partial"

say "Reading the index of Debian's bookworm-backports (into $apt_dir, not the machine's sources)"
apt-get "${apt_private[@]}" update >/dev/null

# The upstream source as Debian repacks it: its .orig tarball, checked against the hash the
# signed index gives. Debian's own patches do not touch the user-mode emulation of i386.
say "Fetching qemu's source from bookworm-backports"
line="$(cd "$dir/src"; apt-get "${apt_private[@]}" source --print-uris qemu | tr -d "'" \
        | grep '\.orig\.tar\.xz ')" || true
read -r uri name _ hash <<<"$line" || true
[ -n "${hash:-}" ] || fail "bookworm-backports names no qemu source tarball"
/usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri" "$dir/src/$name" "$hash" >/dev/null
tar -xf "$dir/src/$name" -C "$dir/src"
src="$(find "$dir/src" -mindepth 1 -maxdepth 1 -type d -name 'qemu-*' | head -n 1)"
[ -n "$src" ] || fail "no source tree in $name"
patch -d "$src" -p1 <"$here/qemu-i386-trapno.patch"
# Only the test suite needs pycotap, which bookworm does not package.
sed -i '/^pycotap = /d' "$src/pythondeps.toml"

say "Fetching the Meson of bookworm-backports (unpacked beside the source, not installed)"
(cd "$apt_dir/cache/archives" && apt-get "${apt_private[@]}" download meson >/dev/null 2>&1)
dpkg-deb -x "$apt_dir"/cache/archives/meson_*.deb "$dir/meson"
export PYTHONPATH="$dir/meson/usr/lib/python3/dist-packages${PYTHONPATH:+:$PYTHONPATH}"

say "Building qemu-i386 alone (a few minutes)"
mkdir -p "$src/build"
# Debian's own Python, which has venv; the configure script makes a venv that sees the Meson
# above and downloads nothing.
cd "$src/build"
if ! ../configure --python=/usr/bin/python3 --disable-download --target-list=i386-linux-user \
    --disable-system --disable-tools --disable-docs --disable-werror --disable-install-blobs \
    >"$dir/configure.log" 2>&1; then
    tail -n 30 "$dir/configure.log" >&2
    fail "qemu's configure failed (all of it in $dir/configure.log)"
fi
if ! ninja -j "$jobs" qemu-i386 >"$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log" >&2
    fail "qemu-i386 did not build (all of it in $dir/build.log)"
fi
cd "$here"
cp "$src/build/qemu-i386" "$binary"
rm -rf "$dir/src" "$dir/meson" "$apt_dir"
echo "$stamp_text" >"$dir/.pestovan-stamp"
echo "$binary"
