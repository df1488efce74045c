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
exec python3 scripts/tidy.py "$@"
