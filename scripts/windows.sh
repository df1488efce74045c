#!/usr/bin/env bash
# Cross-builds ZELTA for Windows with MinGW-w64, 64-bit and 32-bit, and runs the tests of both
# under Wine (the 32-bit ones under 32-bit Wine), the window zelta.exe on a virtual screen (Xvfb).
# Both builds are the release builds the zip and the installer are made from (scripts/package.sh),
# so the tests run the programs as they ship; the 32-bit one also checks the record layouts the
# program was written for as it compiles. Called by scripts/test.sh; runs on its own as well:
#
#   bash scripts/windows.sh              # build both, then the tests under Wine
#   bash scripts/windows.sh --configure  # only configure both builds
#   bash scripts/windows.sh --build      # only build both
#   bash scripts/windows.sh --test       # only the tests under Wine (the builds are there)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "windows.sh: $*" >&2
  exit 1
}

phase=${1:-all}
case $phase in
  all | --configure | --build | --test) phase=${phase#--} ;;
  *) echo "usage: bash scripts/windows.sh [--configure | --build | --test]" >&2; exit 64 ;;
esac

# fonts-wine: Wine's own Tahoma, the window's font (without it the captions are set in a wider
# substitute and cut). wine32:i386: the 32-bit Wine that runs the 32-bit build (scripts/deps.sh
# adds the architecture i386 to dpkg for it, as Debian's multiarch asks).
# openbox, x11-utils: a window manager for the window's tests that need one (xprop tells when it
# runs).
bash scripts/deps.sh g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine wine32:i386 \
  xvfb fonts-wine openbox x11-utils ||
  fail "could not install the MinGW-w64 cross compilers, Wine, its fonts, Xvfb and Openbox"

presets=(win64 win32)
# The window's pictures are drawn by a program for this machine, built once for both builds, in
# one unit and unoptimised: Qt draws them, the same bitmaps either way.
art_tool=$PWD/build/artwork-tool/zelta-artwork-tool
configure() {
  local preset log=build/artwork-tool/configure.log
  mkdir -p build/artwork-tool
  cmake -S src/views/win32/artwork_tool -B build/artwork-tool -G Ninja -DCMAKE_UNITY_BUILD=ON \
    "-DZELTA_SOURCE_DIR=$PWD" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$log" 2>&1 ||
    { cat "$log" >&2; fail "configuring the artwork tool failed"; }
  for preset in "${presets[@]}"; do
    cmake --preset "$preset" "-DZELTA_ARTWORK_TOOL=$art_tool" >/dev/null ||
      fail "configuring the $preset cross-build failed"
  done
}
build() {
  local preset buildlog=build/artwork-tool/build.log
  cmake --build build/artwork-tool >"$buildlog" 2>&1 || { cat "$buildlog" >&2; fail "building the artwork tool failed"; }
  for preset in "${presets[@]}"; do
    echo "Cross-building for Windows: $preset"
    buildlog=build/$preset/build.log
    if ! cmake --build --preset "$preset" >"$buildlog" 2>&1; then
      grep -v -E '^\[[0-9]+/[0-9]+\] ' "$buildlog" >&2 || true
      fail "the $preset cross-build failed (log: $buildlog)"
    fi
  done
}

case $phase in
  configure) configure; exit 0 ;;
  build) configure; build; exit 0 ;;
  all) configure; build ;;
esac

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n;winemenubuilder.exe=d"
command -v wine >/dev/null || fail "wine is not installed"
command -v Xvfb >/dev/null || fail "Xvfb is not installed"
unset WAYLAND_DISPLAY

# One Wine server per prefix for its whole run, with the prefix's services started before the
# tests (see cmake/toolchains/wine-run.sh): starting them per test would cost seconds each.
start_prefix() {
  mkdir -p "$WINEPREFIX"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p || fail "could not start the Wine server for $WINEPREFIX"
  local boot=()
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "Setting up the Wine prefix in $WINEPREFIX"
    boot=(--init)
  fi
  wineboot "${boot[@]}" </dev/null >/dev/null 2>&1 || fail "Wine could not start in $WINEPREFIX"

  # A CD-ROM drive letter D: backed by an empty folder, so that discovery over pass-through meets
  # a real device name of the system: it opens, but has no SCSI address and carries out no
  # command. Wine reads its drives when its server starts, hence the restart. The setting goes
  # into the 64-bit view of the registry, which Wine's drive manager reads: `wine` may start the
  # 32-bit reg.
  if [[ ! -e $WINEPREFIX/dosdevices/d: ]] ||
    ! wine reg query 'HKLM\Software\Wine\Drives' /v d: /reg:64 </dev/null 2>/dev/null | grep -q cdrom; then
    wine reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f /reg:64 </dev/null >/dev/null 2>&1 ||
      fail "could not make D: a CD-ROM drive in $WINEPREFIX"
    mkdir -p "$WINEPREFIX/optical-d"
    ln -sfn ../optical-d "$WINEPREFIX/dosdevices/d:"
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p || fail "could not restart the Wine server for $WINEPREFIX"
    wineboot </dev/null >/dev/null 2>&1 || fail "Wine could not start in $WINEPREFIX"
  fi
}

# run_tests PRESET WINEARCH: the tests of a build under Wine, with what failed on the error output.
# Each build has a Wine prefix, a home (Wine links the prefix's user folders and files menu
# entries there) and a virtual screen of its own (zelta.exe's tests drive its window there, and
# read the screen).
run_tests() (
  local preset=$1 log=build/$1/wine-tests.log displayfile=build/$1/xvfb-display xvfb
  export WINEPREFIX=$PWD/build/$preset/wineprefix WINEARCH=$2 HOME=$PWD/build/$preset/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$HOME"
  # The first free display, which Xvfb reports on a file descriptor. Wine is started afterwards,
  # so that its desktop is on that screen.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb=$!
  # Stops only this prefix's Wine server and what runs under it, then this build's screen.
  trap 'wineserver -k >/dev/null 2>&1 || true; kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
  for _ in $(seq 100); do
    [[ -s $displayfile ]] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
  done
  [[ -s $displayfile ]] || fail "Xvfb did not report its display"
  export DISPLAY=":$(head -n1 "$displayfile")"
  start_prefix
  export ZELTA_WINE_CDROM=D  # tests/win32 expects this drive
  echo "Running the $preset tests under Wine (log: $log)"
  if ! ctest --preset "$preset" -j "$(nproc)" >"$log" 2>&1; then
    grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" >&2 || true
    fail "the $preset tests failed under Wine"
  fi
  grep -E 'tests passed' "$log" || true
)

# The 32-bit build, the width the program was written for, in a 32-bit Windows of its own: every
# test again, the window's among them, and the 9x family's ASPI path on the simulated PC. One
# build after the other: side by side, on two processors, the tests that keep time and Openbox's
# start fail now and then.
run_tests win64 win64
run_tests win32 win32
