#!/bin/sh
# Runs a program of the Windows cross-build under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# Each build folder has its own Wine prefix. Wine is kept quiet, is told not to offer to download
# Mono or Gecko, and loads a WNASPI32.dll found beside the program rather than its own.
set -e
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n"
exec "${ZELTA_WINE:-wine}" "$@"
