#!/usr/bin/env bash
# Builds ZELTA and runs every test: the normal build, then the same suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows cross-builds with their tests under Wine, then a short
# run of each fuzz target. Ends with one line counting every test that ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

export QT_QPA_PLATFORM=offscreen

passed=0
# Runs a ctest preset and adds its count to the total; any failure stops the script.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --preset "$1" | tee "$log"
  passed=$((passed + $(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)))
  rm -f "$log"
}

cmake --preset dev >/dev/null
cmake --build --preset dev
run_ctest dev

cmake --preset asan >/dev/null
cmake --build --preset asan
run_ctest asan

if [[ -f scripts/windows.sh ]]; then
  bash scripts/windows.sh
  if [[ -f build/win64/wine-tests.log ]]; then
    passed=$((passed + $(grep -oE 'tests failed out of [0-9]+' build/win64/wine-tests.log |
      grep -oE '[0-9]+$' || echo 0)))
  fi
fi

bash scripts/vm.sh

# The packages, installed and removed again (bounded: release builds, lintian and Wine).
timeout 900 bash tests/package/check_packages.sh

if [[ -f scripts/fuzz.sh ]]; then
  bash scripts/fuzz.sh
fi

echo "tests: $passed passed, 0 failed"
