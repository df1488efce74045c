#!/usr/bin/env bash
# Builds what the test machines of scripts/vm.sh run from the host's tree: zelta-cli,
# zelta-drive-state, zelta-rawio-helper, zelta-kernel-drive and zelta-window-run in build/dev, and
# with --wine zelta-cli.exe and zelta-drive-state.exe in build/win64. The compilers' words go to
# build/vm/build-*.log and are shown when a build fails. Called by scripts/vm.sh and
# scripts/test.sh.
#
#   bash scripts/vm_programs.sh [--wine]
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -eq 0 || ${1:-} == --wine ]] || { echo "usage: bash scripts/vm_programs.sh [--wine]" >&2; exit 64; }
wine=${1:-}

mkdir -p build/vm
# build PRESET TARGET...
build() {
  local preset=$1 log=build/vm/build-$1.log
  shift
  if ! cmake --build --preset "$preset" --target "$@" >"$log" 2>&1; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    echo "vm_programs.sh: building $* ($preset) failed (log: $log)" >&2
    exit 1
  fi
  echo "built $* ($preset)"
}

cmake --preset dev >/dev/null
build dev zelta-cli zelta-drive-state zelta-rawio-helper zelta-kernel-drive zelta-window-run
if [[ -n $wine ]]; then
  bash scripts/windows.sh --configure
  build win64 zelta-cli zelta-drive-state
fi
