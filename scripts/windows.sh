#!/usr/bin/env bash
# Cross-builds ZELTA for Windows with MinGW-w64, 64-bit and 32-bit, and runs the tests of both
# under Wine (the 32-bit ones under 32-bit Wine), the window zelta.exe on a virtual screen (Xvfb).
# Called by scripts/test.sh; runs on its own as well.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "windows.sh: $*" >&2
  exit 1
}

# fonts-wine: Wine's own Tahoma, the window's font (without it the captions are set in a wider
# substitute and cut). wine32:i386: the 32-bit Wine that runs the 32-bit build (scripts/deps.sh
# adds the architecture i386 to dpkg for it, as Debian's multiarch asks).
# openbox, x11-utils: a window manager for the window's tests that need one (xprop tells when it
# runs).
bash scripts/deps.sh g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine wine32:i386 \
  xvfb fonts-wine openbox x11-utils ||
  fail "could not install the MinGW-w64 cross compilers, Wine, its fonts, Xvfb and Openbox"

for preset in win64 win32; do
  echo "Cross-building for Windows: $preset"
  cmake --preset "$preset" >/dev/null || fail "configuring the $preset cross-build failed"
  buildlog=build/$preset/build.log
  if ! cmake --build --preset "$preset" >"$buildlog" 2>&1; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$buildlog" >&2 || true
    fail "the $preset cross-build failed (log: $buildlog)"
  fi
done

# Wine runs in a prefix of its own inside the build folder, quietly, without offering downloads.
export WINEPREFIX="$PWD/build/win64/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n;winemenubuilder.exe=d"
# Wine links the prefix's user folders into the home and files menu entries there: one of its own.
export HOME=$PWD/build/win64/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"
command -v wine >/dev/null || fail "wine is not installed"
command -v Xvfb >/dev/null || fail "Xvfb is not installed"

# A virtual screen of its own for this stage (zelta.exe's tests drive its window there), on the
# first free display, which Xvfb reports on a file descriptor. Wine is started afterwards, so that
# its desktop is on that screen.
unset WAYLAND_DISPLAY
displayfile=build/win64/xvfb-display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
# Stops only this prefix's Wine server and what runs under it, then this stage's screen.
trap 'wineserver -k >/dev/null 2>&1 || true; kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  [[ -s $displayfile ]] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[[ -s $displayfile ]] || fail "Xvfb did not report its display"
export DISPLAY=":$(head -n1 "$displayfile")"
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
start_prefix
export ZELTA_WINE_CDROM=D  # tests/win32 expects this drive

# The tests of a build under Wine, with what failed on the error output.
run_tests() {
  local log=build/$1/wine-tests.log
  echo "Running the $1 tests under Wine (log: $log)"
  if ! ctest --preset "$1" >"$log" 2>&1; then
    grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" >&2 || true
    fail "the $1 tests failed under Wine"
  fi
  grep -E 'tests passed' "$log" || true
}
run_tests win64

# The 32-bit build, the width the program was written for, in a 32-bit Windows of its own: every
# test again, the window's among them, and the 9x family's ASPI path on the simulated PC.
wineserver -k >/dev/null 2>&1 || true
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEARCH=win32
start_prefix
run_tests win32
