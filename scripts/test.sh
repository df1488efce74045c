#!/usr/bin/env bash
# Builds ZELTA and runs its tests. Without options, every stage in this order (the README's test
# command and CI):
#   debug            the Debug build and its tests
#   windows          the Windows cross-builds, their tests under Wine (the window among them)
#   packages         the packages made and their contents checked, the Windows installer under Wine
#   virtual-machine  the backends inside a virtual machine, and there the Debian package installed,
#                    used and purged in a throwaway root
#   sanitizers       the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz             a short run of each fuzz target
#   format           the sources against .clang-format
# The emulated machine keeps about one core busy for a quarter of an hour, so when stages follow it
# it runs alongside them (its output in build/test/virtual-machine.log, shown when it ends); it
# comes after the stages whose builds it uses.
# Options:
#   --quick          the everyday loop: debug and format (a few minutes on a built tree)
#   --stage NAME     only this stage (repeatable); with packages alone, the package is installed
#                    in the virtual machine as well
# Nothing is installed on this machine but build dependencies, and every scratch file stays under
# build/: the end checks that the package database, the groups and /usr are as they were. Ends with
# each stage's time and one line counting every ctest test that ran.
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(debug windows packages virtual-machine sanitizers fuzz format)
usage() {
  echo "usage: bash scripts/test.sh [--quick | --stage NAME ...]; stages: ${all_stages[*]}" >&2
  exit 64
}
stages=()
quick=""
while (($# > 0)); do
  case $1 in
    --quick) quick=yes stages+=(debug format) ;;
    --stage)
      (($# > 1)) || usage
      [[ " ${all_stages[*]} " == *" $2 "* ]] || { echo "test.sh: no stage '$2'" >&2; usage; }
      stages+=("$2")
      shift
      ;;
    --stage=*)
      [[ " ${all_stages[*]} " == *" ${1#--stage=} "* ]] || { echo "test.sh: no stage '${1#--stage=}'" >&2; usage; }
      stages+=("${1#--stage=}")
      ;;
    -h | --help) usage ;;
    *) echo "test.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done
full=""
if ((${#stages[@]} == 0)); then
  stages=("${all_stages[@]}")
  full=yes
fi
wants() { [[ " ${stages[*]} " == *" $1 "* ]]; }

bash scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
# The tests' temporary files (and every tool's that asks TMPDIR) stay in the build tree.
mkdir -p build/test build/tmp
export TMPDIR=$PWD/build/tmp
started=$SECONDS

# The state of the machine before anything ran (after the build dependencies, which the test may
# install).
bash tests/package/host_unchanged.sh snapshot build/test/host-before

passed=0
# Runs a ctest preset and adds its count to the total; any failure stops the script.
run_ctest() {
  local log=build/test/ctest-$1.log
  ctest --preset "$1" | tee "$log"
  passed=$((passed + $(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)))
}

# Each stage says how long it took, so that a slow one shows where the time goes.
stage_times=()
stage_started=$SECONDS
stage_done() {
  stage_times+=(" $1 $((SECONDS - stage_started))")
  echo "== stage $1 took $((SECONDS - stage_started)) s"
  stage_started=$SECONDS
}

# The virtual machine alongside the later stages. A failing stage takes it down with it instead of
# leaving QEMU running: its process group, and QEMU under timeout (which has a group of its own),
# found by this checkout's path on its command line.
vm_pid=""
vm_started=0
vm_log=build/test/virtual-machine.log
stop_vm() {
  [[ -n $vm_pid ]] || return 0
  kill -- "-$vm_pid" 2>/dev/null || true
  pkill -f "zelta_repo=$PWD " 2>/dev/null || true
  vm_pid=""
}
trap stop_vm EXIT
wait_vm() {
  [[ -n $vm_pid ]] || return 0
  echo "== stage virtual-machine (alongside since $((vm_started - started)) s): waiting for it"
  local rc=0
  wait "$vm_pid" || rc=$?
  vm_pid=""
  cat "$vm_log"
  # Its own time, to when it ended, not to when the stages beside it let us look.
  local took=$(($(cat "$vm_log.ended" 2>/dev/null || echo "$SECONDS") - vm_started))
  stage_times+=(" virtual-machine $took")
  echo "== stage virtual-machine took $took s (alongside; waited for $((SECONDS - vm_started)) s)"
  ((rc == 0)) || { echo "test.sh: the virtual-machine stage failed (exit $rc)" >&2; exit "$rc"; }
}

for stage in "${all_stages[@]}"; do
  wants "$stage" || continue
  echo "== stage $stage"
  case $stage in
    debug)
      cmake --preset dev >/dev/null
      cmake --build --preset dev
      run_ctest dev
      ;;
    sanitizers)
      cmake --preset asan >/dev/null
      cmake --build --preset asan
      run_ctest asan
      ;;
    windows)
      bash scripts/windows.sh
      passed=$((passed + $(grep -oE 'tests failed out of [0-9]+' build/win64/wine-tests.log |
        grep -oE '[0-9]+$' || echo 0)))
      ;;
    packages)
      # Bounded: release builds, lintian and Wine. The installing case runs in the next stage's
      # machine when that stage runs too, else in a machine of its own.
      vm=()
      wants virtual-machine && vm=(--no-vm)
      timeout 1500 bash tests/package/check_packages.sh "${vm[@]}"
      ;;
    virtual-machine)
      if wants sanitizers || wants fuzz || wants format; then
        vm_started=$SECONDS
        set -m  # a process group of its own
        rm -f "$vm_log.ended"
        { bash scripts/vm.sh && rc=0 || rc=$?; echo "$SECONDS" >"$vm_log.ended"; exit "$rc"; } >"$vm_log" 2>&1 &
        vm_pid=$!
        set +m
        echo "== stage virtual-machine runs alongside the next stages (log: $vm_log)"
        stage_started=$SECONDS
        continue
      fi
      bash scripts/vm.sh
      ;;
    fuzz) bash scripts/fuzz.sh ;;
    format) bash scripts/format.sh ;;
  esac
  stage_done "$stage"
done
wait_vm
stage_started=$SECONDS

bash tests/package/host_unchanged.sh check build/test/host-before
stage_done host-unchanged

(IFS=','; echo "stage seconds:${stage_times[*]}")
echo "tests: $passed passed, 0 failed"
took=$((SECONDS - started))
echo "${quick:+quick }test${full:+ (every stage)} took $((took / 60)) min $((took % 60)) s"
