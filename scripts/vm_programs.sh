#!/usr/bin/env bash
# Builds what the test machines of scripts/vm.sh run from the host's tree: zelta-cli,
# zelta-drive-state, zelta-rawio-helper, zelta-kernel-drive and zelta-window-run in build/dev, and
# with --wine zelta-cli.exe and zelta-drive-state.exe in build/win64. Called by scripts/vm.sh and
# scripts/test.sh.
#
#   bash scripts/vm_programs.sh [--wine]
set -euo pipefail
cd "$(dirname "$0")/.."

wine=""
case ${1:-} in
  "") ;;
  --wine) wine=yes ;;
  *) echo "usage: bash scripts/vm_programs.sh [--wine]" >&2; exit 64 ;;
esac

cmake --preset dev >/dev/null
cmake --build --preset dev --target zelta-cli zelta-drive-state zelta-rawio-helper zelta-kernel-drive \
  zelta-window-run
if [[ -n $wine ]]; then
  bash scripts/windows.sh --configure
  cmake --build --preset win64 --target zelta-cli zelta-drive-state
fi
