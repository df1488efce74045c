#!/bin/sh
# Runs a program of the Windows cross-build under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# Each build folder has its own Wine prefix (of the architecture in ZELTA_WINEARCH, when it is
# made). Wine is kept quiet, is told not to offer to download Mono or Gecko nor to file menu
# entries with the desktop, and loads a WNASPI32.dll found beside the program rather than its own.
# A program that did not start fails, whatever Wine returns (see wine-started.c).
set -e
WINEPREFIX=$1
shift
export WINEPREFIX
[ -z "${ZELTA_WINEARCH:-}" ] || export WINEARCH="$ZELTA_WINEARCH"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n;winemenubuilder.exe=d"
wine=${ZELTA_WINE:-wine}
wineserver=${ZELTA_WINESERVER:-wineserver}

# Without a Wine server for the prefix, start one that stays a while after the last program, and
# the prefix's services apart from this program: services started by the program itself would
# inherit its output and keep whoever reads it (CTest) waiting until they end.
mkdir -p "$WINEPREFIX"
wineboot=$(dirname "$wine")/wineboot
[ -x "$wineboot" ] || wineboot=wineboot
if "$wineserver" -p30 >/dev/null 2>&1; then
  "$wineboot" </dev/null >/dev/null 2>&1 || true
fi

# The program leaves this file when it starts; Wine sees / as Z:.
mkdir -p "$WINEPREFIX/started"
started=$(mktemp "$WINEPREFIX/started/XXXXXX")
rm -f "$started"
ZELTA_WINE_STARTED="Z:$(printf '%s' "$started" | tr / '\\')"
export ZELTA_WINE_STARTED
status=0
"$wine" "$@" || status=$?
if [ ! -e "$started" ]; then
  echo "wine-run.sh: $1 did not start under Wine (Wine's exit code: $status)" >&2
  exit 125
fi
rm -f "$started"
exit "$status"
