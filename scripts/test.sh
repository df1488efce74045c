#!/usr/bin/env bash
# Builds ZELTA and runs every test: the normal build, then the same suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows cross-builds with their tests under Wine (the window
# among them), the backends inside a virtual machine, the packages installed and removed, then a
# short run of each fuzz target. Ends with one line counting every ctest test that ran.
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

# Each stage says how long it took, so that a slow one shows where the time goes.
stage_times=()
stage_started=$SECONDS
stage_done() {
  stage_times+=(" $1 $((SECONDS - stage_started))")
  echo "== stage $1 took $((SECONDS - stage_started)) s"
  stage_started=$SECONDS
}

cmake --preset dev >/dev/null
cmake --build --preset dev
run_ctest dev
stage_done debug

cmake --preset asan >/dev/null
cmake --build --preset asan
run_ctest asan
stage_done sanitizers

bash scripts/windows.sh
passed=$((passed + $(grep -oE 'tests failed out of [0-9]+' build/win64/wine-tests.log |
  grep -oE '[0-9]+$' || echo 0)))
stage_done windows

bash scripts/vm.sh
stage_done virtual-machine

# The packages, installed and removed again (bounded: release builds, lintian and Wine).
timeout 900 bash tests/package/check_packages.sh
stage_done packages

bash scripts/fuzz.sh
stage_done fuzz

(IFS=','; echo "stage seconds:${stage_times[*]}")
echo "tests: $passed passed, 0 failed"
