#!/usr/bin/env bash
# Builds ZELTA and opens the window on the simulated PC. Without a display it runs the self-test
# from the terminal instead (zelta-cli --simulate run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake --preset release >/dev/null
# Only the programs: the test suites and benchmarks are test.sh's business.
targets=(zelta-cli)
# grep reads the whole list: with -q it would stop early and, under pipefail, fail the pipe.
if ninja -C build/release -t targets all 2>/dev/null | grep '^zelta:' >/dev/null; then
  targets+=(zelta)
fi
cmake --build --preset release --target "${targets[@]}"

bin=build/release/src
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && [[ -x $bin/views/qt/zelta ]]; then
  exec "$bin/views/qt/zelta" --simulate "$@"
fi
echo "No display found: running the self-test in the terminal (zelta-cli --simulate run)." >&2
exec "$bin/views/cli/zelta-cli" --simulate run "$@"
