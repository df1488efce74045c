#!/bin/sh
# Runs a program of the Windows cross-build under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# Each build folder has its own Wine prefix. Wine is kept quiet, is told not to offer to download
# Mono or Gecko nor to file menu entries with the desktop, and loads a WNASPI32.dll found beside
# the program rather than its own.
set -e
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n;winemenubuilder.exe=d"
wine=${ZELTA_WINE:-wine}
wineserver=${ZELTA_WINESERVER:-wineserver}

# Without a Wine server for the prefix, start one that stays a while after the last program, and
# the prefix's services apart from this program: services started by the program itself would
# inherit its output and keep whoever reads it (CTest) waiting until they end.
mkdir -p "$WINEPREFIX"
if "$wineserver" -p30 >/dev/null 2>&1; then
  "$(dirname "$wine")/wineboot" </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
