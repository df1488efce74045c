#!/usr/bin/env bash
# Runs inside the test machine, as root, on the host's tree: each case's guest part in a folder of
# its own under SCRATCH/evidence (the host's build/vm/out), with its output, exit code and time.
#
#   guest.sh REPO CASE,CASE... SCRATCH
set -u
repo=$1
IFS=, read -r -a cases <<<"$2"
export ZELTA_SCRATCH=$3

export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=$ZELTA_SCRATCH/home LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$HOME"
export ZELTA_REPO=$repo
export ZELTA_CLI=$repo/build/dev/src/views/cli/zelta-cli
export ZELTA_DRIVE_STATE=$repo/build/dev/tests/vm/zelta-drive-state
export ZELTA_KERNEL_DRIVE=$repo/build/dev/tests/kernel_drive/zelta-kernel-drive
export ZELTA_WIN64=$repo/build/win64
evidence=$ZELTA_SCRATCH/evidence

for c in "${cases[@]}"; do
  mkdir -p "$evidence/$c"
  start=$(date +%s.%N)
  (
    cd "$evidence/$c" || exit 1
    source "$repo/tests/vm/lib.sh"
    source "$repo/tests/vm/cases/$c.sh"
    guest
  ) >"$evidence/$c/guest.log" 2>&1
  echo $? >"$evidence/$c/guest.rc"
  # Kernel drives a case left behind (it ended early) go before the next case starts.
  (cd "$evidence/$c" && source "$repo/tests/vm/lib.sh" && kernel_drives_stop) >/dev/null 2>&1
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >"$evidence/$c/seconds"
done
sync
echo done >"$evidence/done"
sync
