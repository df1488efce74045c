#!/usr/bin/env bash
# Builds ZELTA and opens the window on the simulated PC. Without a display it runs the self-test
# from the terminal instead (zelta-cli --simulate run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake --preset release >/dev/null
# The programs and the helper, all that `cmake --install` needs: the test suites and benchmarks
# are test.sh's business.
cmake --build --preset release --target zelta-programs

bin=build/release/src
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && [[ -x $bin/views/qt/zelta ]]; then
  exec "$bin/views/qt/zelta" --simulate "$@"
fi
echo "No display found: running the self-test in the terminal (zelta-cli --simulate run)." >&2
exec "$bin/views/cli/zelta-cli" --simulate run "$@"
