#!/usr/bin/env bash
# Runs clang-tidy 14 (.clang-tidy) over the sources under src/ and fails on any warning. The Linux
# sources are read with the dev build's compile commands, the Windows-only ones with the win64
# cross-build's (clang reading the MinGW-w64 headers). The dev build must be built (Qt's generated
# headers) and win64 configured; scripts/test.sh sees to both. Without a win64 build the
# Windows-only sources are left out, and it says so.
#
#   bash scripts/tidy.sh            # every source (part of the full scripts/test.sh)
#   bash scripts/tidy.sh --changed  # the sources changed since the branch left main, committed
#                                   # or not (part of scripts/test.sh --quick)
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  "" | --changed) ;;
  *) echo "usage: bash scripts/tidy.sh [--changed]" >&2; exit 64 ;;
esac
command -v clang-tidy-14 >/dev/null || { echo "tidy.sh: clang-tidy-14 is not installed (bash scripts/deps.sh)" >&2; exit 1; }
# The cross-build's compile commands as its sources stand now: configured again when a build file
# changed since (scripts/test.sh has just configured it).
db=build/win64/compile_commands.json
if [[ -f $db ]] && [[ -n $(find CMakeLists.txt CMakePresets.json cmake src tests -newer "$db" \
  \( -name CMakeLists.txt -o -name '*.cmake' -o -name CMakePresets.json \) -print -quit) ]]; then
  cmake --preset win64 >/dev/null || { echo "tidy.sh: configuring the win64 build failed" >&2; exit 1; }
fi
exec python3 scripts/tidy.py "$@"
