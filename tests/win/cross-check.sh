#!/bin/bash
# The Windows side of the tool, checked from Linux.
#
#   cross-check.sh wine      builds tests/win/wine_check.cpp with the MinGW
#                            cross compiler and runs it under Wine on a
#                            throwaway Xvfb display
#   cross-check.sh compile   configures the project for Windows with CMake and
#                            compiles every object of the Windows build
#   cross-check.sh all       both
#
# Tools come from the environment (the test's CMakeLists.txt fills it from
# find_program): VELK_MINGW32_CXX, VELK_MINGW32_WINDRES, VELK_MINGW64_CXX,
# VELK_WINE, VELK_WINE64, VELK_WINESERVER, VELK_XVFB, VELK_CMAKE, VELK_NINJA,
# VELK_QT5_DIR; VELK_WINDOWS_DEFINITIONS (space-separated) holds the compile
# definitions of platform/windows-definitions.cmake.
# Output goes to VELK_WIN_OUT (default ./win-cross): each mode makes and
# keeps to a folder of its own there (wine/, compile/), so the two modes can
# run alone or at the same time.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${VELK_WIN_OUT:-$PWD/win-cross}
mode=${1:-all}

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $*"; }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
summary() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; }

# A tool from find_program; a missing one fails the run with what to install.
tool() { # variable, what, Debian package
    local path=${!1:-}
    if [ -z "$path" ] || [[ "$path" == *NOTFOUND ]] || [ ! -x "$path" ]; then
        fail "$2 not found: install $3 (Debian; script/bootstrap does), then re-run cmake"
        return 1
    fi
}

# The definitions of the Windows build, which this script cannot take from
# CMake itself.
definitions() {
    if [ -z "${VELK_WINDOWS_DEFINITIONS:-}" ]; then
        fail "VELK_WINDOWS_DEFINITIONS is empty: run through ctest, or set it as tests/win/CMakeLists.txt does"
        return 1
    fi
}

# ------------------------------------------------------------------ wine

wine_check() {
    local ok=1
    tool VELK_MINGW32_CXX "32-bit MinGW C++ compiler (i686-w64-mingw32-g++-posix)" g++-mingw-w64-i686-posix || ok=0
    tool VELK_WINE "wine" "wine and wine32:i386" || ok=0
    tool VELK_WINESERVER "wineserver" "wine" || ok=0
    tool VELK_XVFB "Xvfb" xvfb || ok=0
    definitions || ok=0
    [ $ok = 1 ] || return 1

    local dir=$out/wine
    mkdir -p "$dir" || { fail "output folder $dir can be made"; return 1; }
    local sources=("$here/wine_check.cpp" "$src/platform/keyinput_win.cpp" "$src/platform/hotkey_win32.cpp"
                   "$src/platform/keyinput.cpp" "$src/app/skilltable.cpp")
    # -static: a dynamically linked program exits at once under Wine for want of
    # the MinGW runtime DLLs, without a word. The -posix compiler has std::thread.
    local flags=(-std=c++17 -O1 -Wall -Wextra -Wpedantic -Werror
                 -I"$src/platform" -I"$src/app" -static) d
    for d in $VELK_WINDOWS_DEFINITIONS; do flags+=("-D$d"); done
    if "$VELK_MINGW32_CXX" "${flags[@]}" "${sources[@]}" -o "$dir/wine_check32.exe" -luser32; then
        pass "32-bit Windows test program builds"
    else
        fail "32-bit Windows test program builds"
        return 1
    fi

    # The 32-bit Wine loader is a 32-bit Linux program: a kernel without IA-32
    # emulation (some virtual machines) refuses it with "Exec format error".
    # There the same sources run as a 64-bit build under 64-bit Wine instead,
    # unless VELK_WINE_REQUIRE_32BIT=1 asks for the 32-bit run only.
    local loader=$VELK_WINE exe=wine_check32.exe arch=win32 probe
    if ! probe=$(WINEDEBUG=-all "$VELK_WINE" --version 2>&1 </dev/null); then
        echo "NOTE: 32-bit Wine cannot start here: ${probe##*$'\n'}"
        if [ "${VELK_WINE_REQUIRE_32BIT:-0}" = 1 ]; then
            fail "32-bit Wine starts (VELK_WINE_REQUIRE_32BIT=1)"
            return 1
        fi
        ok=1
        tool VELK_WINE64 "64-bit Wine loader (wine64), needed where 32-bit programs cannot run" wine64 || ok=0
        tool VELK_MINGW64_CXX "64-bit MinGW C++ compiler, needed where 32-bit programs cannot run" g++-mingw-w64-x86-64-posix || ok=0
        [ $ok = 1 ] || return 1
        echo "NOTE: running the checks as a 64-bit build; the 32-bit program was built but not run"
        if "$VELK_MINGW64_CXX" "${flags[@]}" "${sources[@]}" -o "$dir/wine_check64.exe" -luser32; then
            pass "64-bit Windows test program builds"
        else
            fail "64-bit Windows test program builds"
            return 1
        fi
        loader=$VELK_WINE64 exe=wine_check64.exe arch=win64
    fi

    wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/velk-wine.XXXXXX") || return 1
    # However the run ends, no wineserver (nor its processes) outlives it.
    trap 'WINEPREFIX="$wine_prefix" "$VELK_WINESERVER" -k >/dev/null 2>&1; rm -rf "$wine_prefix"' EXIT

    rm -f "$dir/wine-check.log" "$dir/wineboot.log"
    local rc=0
    (
        cd "$dir" || exit 1
        export WINEPREFIX=$wine_prefix WINEARCH=$arch WINEDEBUG=-all
        # The 64-bit loader run directly must be told it is the loader, as
        # Debian's wine script does when it picks it.
        [ "$arch" = win64 ] && export WINELOADER=$loader
        # No Mono or Gecko installers popping up in the new prefix.
        export WINEDLLOVERRIDES="mscoree,mshtml="
        PATH="$(dirname "$VELK_XVFB"):$PATH" "$src/tests/support/with-xvfb" bash -c '
            loader=$1 server=$2 exe=$3
            # The first start makes the prefix: done apart, so that its noise
            # goes to a file and its time is not taken from the checks.
            timeout -k 10 90 "$loader" wineboot --init >wineboot.log 2>&1
            timeout -k 10 60 "$server" -w
            timeout -k 10 120 "$loader" "$exe" --log wine-check.log
            rc=$?
            "$server" -k
            exit $rc' bash "$loader" "$VELK_WINESERVER" "$exe"
    ) || rc=$?

    if [ -s "$dir/wine-check.log" ] && grep -q '^[0-9]* passed, [0-9]* failed$' "$dir/wine-check.log"; then
        # The program printed its own lines already; this sums them up.
        local line
        line=$(tail -n 1 "$dir/wine-check.log")
        if [ $rc -eq 0 ]; then pass "checks under Wine ($arch): $line"; else fail "checks under Wine ($arch): $line"; fi
    else
        fail "checks under Wine ($arch): the program did not finish (exit $rc); see $dir/wineboot.log"
        [ -s "$dir/wineboot.log" ] && tail -n 20 "$dir/wineboot.log"
    fi
}

# --------------------------------------------------------------- compile

# A compile check, not a build: there is no Qt for Windows on this machine to
# link against. The project is configured for Windows with the cross
# compiler and Debian's (Linux) Qt 5 CMake packages, and every object of the
# Windows build is compiled: the Qt-using sources, AUTOMOC's output, the
# resource script. Nothing is linked.
compile_check() {
    local ok=1
    tool VELK_MINGW32_CXX "32-bit MinGW C++ compiler (i686-w64-mingw32-g++-posix)" g++-mingw-w64-i686-posix || ok=0
    tool VELK_MINGW32_WINDRES "32-bit MinGW resource compiler (i686-w64-mingw32-windres)" binutils-mingw-w64-i686 || ok=0
    tool VELK_NINJA "ninja" ninja-build || ok=0
    tool VELK_CMAKE "cmake" cmake || ok=0
    definitions || ok=0
    if [ -z "${VELK_QT5_DIR:-}" ] || [ ! -f "$VELK_QT5_DIR/Qt5Config.cmake" ]; then
        fail "Qt 5 CMake package not found (VELK_QT5_DIR=${VELK_QT5_DIR:-}): install qtbase5-dev"
        ok=0
    fi
    [ $ok = 1 ] || return 1

    local dir=$out/compile
    mkdir -p "$dir" || { fail "output folder $dir can be made"; return 1; }
    local build=$dir/cmake-mingw32
    rm -rf "$build"
    # Debian's Qt headers carry the Linux build's qconfig.h. They compile for
    # MinGW as they are: qsystemdetection.h picks Q_OS_WIN from the compiler's
    # own macros, qversiontagging.h tags only on Linux, and -fPIC, which the
    # Linux Qt asks for, is a no-op on Windows. What CMake cannot take from a
    # Linux Qt package is the import library of a Windows DLL:
    # cross-qt-imports.cmake fills that in (never linked, so never read).
    if ! "$VELK_CMAKE" -G Ninja -S "$src" -B "$build" \
            -DCMAKE_MAKE_PROGRAM="$VELK_NINJA" \
            -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=i686 \
            -DCMAKE_CXX_COMPILER="$VELK_MINGW32_CXX" -DCMAKE_RC_COMPILER="$VELK_MINGW32_WINDRES" \
            -DCMAKE_PROJECT_INCLUDE="$here/cross-qt-imports.cmake" \
            -DQt5_DIR="$VELK_QT5_DIR" >"$dir/cmake-mingw32.log" 2>&1; then
        cat "$dir/cmake-mingw32.log"
        fail "project configures for 32-bit Windows"
        return 1
    fi
    pass "project configures for 32-bit Windows"

    local ninjafile=$build/build.ninja
    # The rules that compile and link: variables of build statements, with the
    # regeneration rule (which lists Qt's CMake files) left out.
    local rules
    rules=$(grep -E '^  (FLAGS|DEFINES|INCLUDES|LINK_FLAGS|LINK_LIBRARIES|LINK_PATH) = ' "$ninjafile")
    local link
    link=$(sed -n '/^build app\/velk-remapper\.exe:/,/^$/p' "$ninjafile")

    grep -q 'LINK_FLAGS = .*-mwindows' <<<"$link" \
        && pass "velk-remapper is a GUI executable (WIN32_EXECUTABLE, -mwindows)" \
        || fail "velk-remapper is a GUI executable (WIN32_EXECUTABLE, -mwindows)"
    # user32 right after the platform library: its own dependency, not just
    # the toolchain's default list of system libraries.
    grep -q 'libvelk_platform\.a  *-luser32' <<<"$link" \
        && pass "the platform library links user32" \
        || fail "the platform library links user32"
    grep -Eq '^build [^:]*app\.rc\.res: RC_COMPILER' "$ninjafile" \
        && pass "resources/app.rc is compiled in" \
        || fail "resources/app.rc is compiled in"
    local f missing=""
    for f in keyinput_win hotkey_win32 qxtglobalshortcut_win qtplatform_win; do
        grep -q "^build platform/CMakeFiles/velk_platform.dir/$f\.cpp\.obj:" "$ninjafile" || missing+=" $f.cpp"
    done
    [ -z "$missing" ] && pass "the Windows backends are compiled in" \
        || fail "the Windows backends are compiled in: missing$missing"
    # Every C++ object of the Windows build is compiled with the definitions
    # under which our sources include <windows.h> (and the Wine program is
    # built): none of them defines them itself.
    local undefined objcount
    objcount=$(grep -c '^build [^:]*\.obj:' "$ninjafile")
    undefined=$(awk -v want="$VELK_WINDOWS_DEFINITIONS" '
        function finish(   n, i, w) {
            if (obj == "") return
            n = split(want, w, " ")
            for (i = 1; i <= n; i++)
                if (index(defs, " -D" w[i] " ") == 0) print "  " obj " lacks -D" w[i]
            obj = ""
        }
        /^build [^:]*\.obj:/ { finish(); obj = $2; sub(/:$/, "", obj); defs = ""; next }
        obj != "" && /^  DEFINES = / { defs = " " substr($0, 13) " "; next }
        /^$/ { finish() }
        END { finish() }' "$ninjafile")
    [ "$objcount" -gt 0 ] && [ -z "$undefined" ] \
        && pass "every C++ object ($objcount) compiled with $VELK_WINDOWS_DEFINITIONS" \
        || fail "every C++ object ($objcount) compiled with $VELK_WINDOWS_DEFINITIONS:"$'\n'"$undefined"
    local x11
    x11=$( (grep -iE 'x11|xcb' <<<"$rules"; grep -E '^build .*_x11\.cpp' "$ninjafile") | head -n 3)
    [ -z "$x11" ] && pass "nothing of X11 in the Windows build" \
        || fail "nothing of X11 in the Windows build: $x11"

    # Every object, and the static libraries (archives, no linking).
    local objects
    objects=$("$VELK_NINJA" -C "$build" -t targets all | grep -E '\.(obj|res): ' | cut -d: -f1)
    if "$VELK_NINJA" -C "$build" $objects velk_platform velk_app >"$dir/compile-mingw32.log" 2>&1; then
        pass "every object of the Windows build compiles ($(wc -w <<<"$objects") objects)"
    else
        grep -E 'error|Error|FAILED' "$dir/compile-mingw32.log" | head -n 40
        fail "every object of the Windows build compiles (log: $dir/compile-mingw32.log)"
        return 1
    fi
    grep -q ': warning:' "$dir/compile-mingw32.log" \
        && echo "NOTE: the Windows build warns:" && grep -A3 ': warning:' "$dir/compile-mingw32.log" | head -n 40

    # AUTOMOC read the headers with the cross compiler's macros (moc_predefs.h):
    # a plain Linux moc would drop whatever sits under #ifdef Q_OS_WIN.
    local predefs
    predefs=$(find "$build" -name moc_predefs.h | head -n 1)
    [ -n "$predefs" ] && grep -q '^#define _WIN32 1' "$predefs" && ! grep -q '^#define __linux__' "$predefs" \
        && pass "moc parsed the headers with the Windows compiler's macros" \
        || fail "moc parsed the headers with the Windows compiler's macros (${predefs:-no moc_predefs.h})"

    # The icon group Qt's Windows integration loads is in the resources.
    local res
    res=$(find "$build" -name 'app.rc.res' | head -n 1)
    [ -n "$res" ] && "$VELK_MINGW32_WINDRES" -J coff -O rc -i "$res" 2>/dev/null \
            | grep -q '^"IDI_ICON1" 14 ' \
        && pass "the resources hold the icon group IDI_ICON1" \
        || fail "the resources hold the icon group IDI_ICON1"
}

case "$mode" in
    wine) wine_check ;;
    compile) compile_check ;;
    all) wine_check; compile_check ;;
    *) echo "usage: $0 wine|compile|all" >&2; exit 2 ;;
esac
summary
