#!/usr/bin/env bash
# The Windows program, cross-built here with the cached Qt of build-qt.sh.
#
#   build.sh package   makes build-windows/Pestovan-<version>-win32.zip (32-bit, what hotels get)
#   build.sh test      builds the test suites and runs them under Wine, then starts the program
#                      on the demo database and saves screenshots in build-windows/screens/;
#                      then the win32-test stage
#   build.sh win32-test  the package's own 32-bit Pestovan.exe under 32-bit Wine on qemu's
#                      user-mode emulation (smoke32.sh), held against the Linux build
#
# The test suites run as a 64-bit build (PESTOVAN_WINDOWS_TEST_ARCH, default x86_64) at
# native speed; this machine's kernel executes no 32-bit code, so the 32-bit program runs
# emulated, which is slow enough to keep to the few steps of the win32-test stage.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tools/windows"
# shellcheck source=tools/windows/prefix.sh
. "$here/prefix.sh"
out="$root/build-windows"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
version="$(sed -n 's/^project(Pestovan VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

say() { printf '\n==> %s\n' "$*" >&2; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        say "Installing ${missing[*]}"
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
            "${missing[@]}"
    fi
}

# Configures and builds the project for $1 with the Qt at $2 into $3.
build_project() {
    local arch="$1" qt="$2" dir="$3"
    shift 3
    say "Building Pestovan for $arch-w64-mingw32 in $dir"
    # Qt's own toolchain file puts the cross-built Qt where CMake looks for packages and loads
    # ours for the compilers, as qt-cmake does.
    cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/toolchain-$arch.cmake" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release \
        -DPESTOVAN_WERROR="${PESTOVAN_WERROR:-OFF}" >/dev/null
    cmake --build "$dir" --parallel "$jobs" "$@"
}

# The MinGW runtime DLLs a program of $1 needs.
runtime_dlls() {
    local arch="$1"
    local gcc
    gcc="$(dirname "$("$arch-w64-mingw32-g++-posix" -print-libgcc-file-name)")"
    local libgcc=libgcc_s_seh-1.dll
    [ "$arch" = i686 ] && libgcc=libgcc_s_dw2-1.dll
    echo "$gcc/$libgcc" "$gcc/libstdc++-6.dll" "/usr/$arch-w64-mingw32/lib/libwinpthread-1.dll"
}

# Copies what Pestovan.exe needs at run time beside it in $3, from the Qt at $2 for $1.
deploy() {
    local arch="$1" qt="$2" dest="$3"
    shift 3
    mkdir -p "$dest/platforms" "$dest/sqldrivers" "$dest/styles" "$dest/translations"
    for lib in Core Gui Widgets Sql "$@"; do
        cp "$qt/bin/Qt6$lib.dll" "$dest/"
    done
    cp "$qt/plugins/platforms/qwindows.dll" "$dest/platforms/"
    cp "$qt/plugins/sqldrivers/qsqlite.dll" "$qt/plugins/sqldrivers/qsqlodbc.dll" \
        "$dest/sqldrivers/"
    cp "$qt/plugins/styles/"*.dll "$dest/styles/"
    # The boxes read Evet / Hayır / İptal / Tamam from Qt's Turkish translation, which the
    # program looks for in translations/ beside it.
    cp /usr/share/qt6/translations/qtbase_tr.qm "$dest/translations/"
    # shellcheck disable=SC2046
    cp $(runtime_dlls "$arch") "$dest/"
}

package() {
    install_missing qt6-translations-l10n ninja-build cmake
    local qt
    qt="$("$here/build-qt.sh" i686 | tail -n 1)"
    local dir="$out/i686"
    build_project i686 "$qt" "$dir" --target Pestovan

    local name="Pestovan-$version-win32"
    local stage="$out/stage/$name"
    say "Packaging $name.zip"
    rm -rf "$out/stage"
    mkdir -p "$stage"
    cp "$dir/bin/Pestovan.exe" "$stage/"
    deploy i686 "$qt" "$stage"
    # The report embeds Liberation Sans, regular and bold, read from fonts/ beside the program.
    install_missing fonts-liberation
    mkdir -p "$stage/fonts"
    cp /usr/share/fonts/truetype/liberation/LiberationSans-{Regular,Bold}.ttf "$stage/fonts/"
    cp /usr/share/doc/fonts-liberation/copyright "$stage/fonts/LICENSE-Liberation.txt"
    cp /usr/share/common-licenses/GPL-2 "$stage/fonts/GPL-2.txt"
    # Debugging symbols stay in the build; the hotel gets the program.
    find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec i686-w64-mingw32-strip --strip-unneeded {} +
    rm -f "$out/$name.zip"
    (cd "$out/stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
    echo "$out/$name.zip"
}

test_windows() {
    local arch="${PESTOVAN_WINDOWS_TEST_ARCH:-x86_64}"
    local wine=wine
    if [ "$arch" = x86_64 ]; then
        install_missing wine64 xvfb xauth imagemagick xdotool qt6-translations-l10n \
            libsqliteodbc tdsodbc
        # Debian puts the 64-bit loader beside the wrapper, not on the PATH.
        wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
        export WINELOADER="$wine"
        export WINESERVER=/usr/lib/wine/wineserver64
    else
        install_missing wine wine32 xvfb xauth imagemagick xdotool qt6-translations-l10n
        export WINESERVER=/usr/lib/wine/wineserver
    fi
    local qt
    qt="$("$here/build-qt.sh" "$arch" | tail -n 1)"
    local dir="$out/$arch"
    build_project "$arch" "$qt" "$dir"
    deploy "$arch" "$qt" "$dir/bin" Test
    cp "$qt/plugins/platforms/qoffscreen.dll" "$dir/bin/platforms/"
    # The offscreen platform reads its fonts from lib/fonts beside the program, not from
    # Windows; Liberation Sans stands in for Arial and MS Sans Serif, as on Linux.
    install_missing fonts-liberation
    mkdir -p "$dir/bin/lib/fonts"
    cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$dir/bin/lib/fonts/"

    export WINEPREFIX="${PESTOVAN_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/pestovan-windows/wine-$arch}"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        say "Making the Wine prefix $WINEPREFIX"
        "$wine" wineboot --init >/dev/null 2>&1 || true
        "$WINESERVER" -w
    fi
    give_prefix_arial "$wine" "$WINEPREFIX"

    say "Running the test suites under Wine"
    local failed=() unended=()
    for exe in "$dir"/bin/tst_*.exe; do
        local name
        name="$(basename "$exe" .exe)"
        # Wine does not hand QT_QPA_PLATFORM on to the program: the window tests are told on
        # their command line, which only a QApplication understands.
        local platform=()
        grep -q 'QTEST_MAIN' "$root/tests/$name.cpp" && platform=(-platform offscreen)
        # The profile API reads files without a byte-order mark in the ANSI code page, which
        # Wine takes from the locale: Turkish, as on the hotels' Windows.
        local locale=()
        [ "$name" = tst_profileapi ] && locale=(env LC_ALL=tr_TR.UTF-8 LANG=tr_TR.UTF-8)
        # Qt Test's standard output does not reach a pipe under Wine; its log file does.
        rm -f "$dir/bin/$name.log"
        (cd "$dir/bin" && exec timeout 600 "${locale[@]}" "$wine" "$exe" "${platform[@]}" \
            -o "$name.log,txt" >"$dir/$name.out" 2>&1) &
        local suite=$! status=0 finished=""
        # Under Wine a process sometimes never ends after its last test: its main thread stays
        # in Wine's process exit (freeing a TLS slot, NtSetInformationThread ThreadZeroTlsCell)
        # once other threads have ended. A suite whose log is complete is given 30 seconds.
        while kill -0 "$suite" 2>/dev/null; do
            if [ -z "$finished" ] && grep -aq '^\*\*\*\*\*\*\*\*\* Finished testing' \
                    "$dir/bin/$name.log" 2>/dev/null; then
                finished=$(date +%s)
            fi
            if [ -n "$finished" ] && [ $(($(date +%s) - finished)) -ge 30 ]; then
                pkill -f "$exe" 2>/dev/null || true
                break
            fi
            sleep 1
        done
        wait "$suite" || status=$?
        mv "$dir/bin/$name.log" "$dir/$name.log" 2>/dev/null || true
        local totals
        totals="$(grep -a '^Totals' "$dir/$name.log" 2>/dev/null | tr -d '\r')"
        if [ "$status" -eq 0 ]; then
            echo "PASS $name ($totals)"
        elif [ -n "$finished" ] && [[ "$totals" == *" 0 failed,"* ]]; then
            echo "PASS $name ($totals; Wine did not end the process after its last test)"
            unended+=("$name")
        else
            echo "FAIL $name (see $dir/$name.log and $name.out)"
            grep -a -E '^(FAIL|   Actual|   Expected|   Loc)' "$dir/$name.log" | head -20 || true
            failed+=("$name")
        fi
    done
    if [ ${#unended[@]} -gt 0 ]; then
        echo "Ended by this script after their last test, under Wine: ${unended[*]}"
    fi

    # Called in an && list, this function runs without set -e: each failure is counted here.
    if ! "$here/screens.sh" "$wine" "$dir/bin" "$out/screens"; then
        failed+=(screens.sh)
    fi

    if [ ${#failed[@]} -gt 0 ]; then
        echo "Failed under Wine: ${failed[*]}" >&2
        exit 1
    fi
    echo "All test suites passed under Wine."
}

test_win32() {
    install_missing xvfb xauth imagemagick xdotool unzip sqlite3
    package >&2
    local zip="$out/Pestovan-$version-win32.zip"
    # The Linux build of the same source, whose rows and settings file the 32-bit program's
    # are held against.
    local linux="${PESTOVAN_LINUX_BUILD_DIR:-$root/build}"
    say "Building the Linux program in $linux"
    make -C "$root" --no-print-directory configure BUILD_DIR="$linux" >/dev/null
    cmake --build "$linux" --parallel "$jobs" --target Pestovan pestovan-demo
    "$here/smoke32.sh" "$zip" "$linux/bin" "$out/screens"
}

case "${1:-}" in
package) package ;;
test) test_windows && test_win32 ;;
win32-test) test_win32 ;;
*) echo "usage: $0 package|test|win32-test" >&2; exit 2 ;;
esac
