#!/usr/bin/env bash
# Cross-builds ZELTA for Windows with MinGW-w64, 64-bit and 32-bit (the 32-bit build, programs
# only, checks the record layouts the program was written for), and runs the 64-bit tests under Wine, the window
# zelta.exe on a virtual screen (Xvfb). Called by scripts/test.sh; runs on its own as well.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "windows.sh: $*" >&2
  exit 1
}

# fonts-wine: Wine's own Tahoma, the window's font (without it the captions are set in a wider
# substitute and cut).
bash scripts/deps.sh g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine xvfb \
  fonts-wine || fail "could not install the MinGW-w64 cross compilers, Wine, its fonts and Xvfb"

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
# One Wine server for the whole run, with the prefix's services started before the tests (see
# cmake/toolchains/wine-run.sh): starting them per test would cost seconds each.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p || fail "could not start the Wine server for $WINEPREFIX"
boot=()
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Setting up the Wine prefix in $WINEPREFIX"
  boot=(--init)
fi
wineboot "${boot[@]}" </dev/null >/dev/null 2>&1 || fail "Wine could not start in $WINEPREFIX"

# A CD-ROM drive letter D: backed by an empty folder, so that discovery over pass-through meets a
# real device name of the system: it opens, but has no SCSI address and carries out no command.
# Wine reads its drives when its server starts, hence the restart. /reg:64: where Wine's 32-bit
# loader is installed, `wine reg` is the 32-bit reg.exe, which writes to the 32-bit view.
if [[ ! -e $WINEPREFIX/dosdevices/d: ]]; then
  wine reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f /reg:64 </dev/null >/dev/null 2>&1 ||
    fail "could not make D: a CD-ROM drive in $WINEPREFIX"
  mkdir -p "$WINEPREFIX/optical-d"
  ln -s ../optical-d "$WINEPREFIX/dosdevices/d:"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p || fail "could not restart the Wine server for $WINEPREFIX"
  wineboot </dev/null >/dev/null 2>&1 || fail "Wine could not start in $WINEPREFIX"
fi
export ZELTA_WINE_CDROM=D  # tests/win32 expects this drive

log=build/win64/wine-tests.log
echo "Running the Windows tests under Wine (log: $log)"
if ! ctest --preset win64 >"$log" 2>&1; then
  grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" >&2 || true
  fail "Windows tests failed under Wine"
fi
grep -E 'tests passed' "$log" || true
