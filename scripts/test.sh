#!/usr/bin/env bash
# Builds ZELTA and runs every test: the normal build, then the same suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

export QT_QPA_PLATFORM=offscreen

cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev

cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

if [[ -f scripts/windows.sh ]]; then
  bash scripts/windows.sh
fi

if [[ -f scripts/fuzz.sh ]]; then
  bash scripts/fuzz.sh
fi
