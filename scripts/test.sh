#!/usr/bin/env bash
# Builds ZELTA and runs its tests. Without options, every stage (the README's test command and CI):
#   debug            the Debug build and its tests
#   tidy             clang-tidy over src/ (scripts/tidy.sh)
#   windows          the Windows cross-builds, their tests under Wine (the window among them)
#   packages         the packages made and their contents checked, the Windows installer under Wine
#   virtual-machine  the backends inside virtual machines, and there the Debian package installed,
#                    used and purged in a throwaway root
#   sanitizers       the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz             a short run of each fuzz target
#   format           the sources against .clang-format
# The stages run side by side, each piece as soon as what it needs is there: first what the
# virtual machines need (they mostly wait for their drives, so they run alongside the rest), and
# what nobody waits for at a lower priority. Each piece's output goes to build/test/log/ and is
# shown when it ends; each stage says how long it took, from its first piece's start to its last
# piece's end.
# Options:
#   --quick          the everyday loop: debug, tidy on the sources changed since the branch left
#                    main, and format (a few minutes on a built tree)
#   --stage NAME     only this stage (repeatable); with packages alone, the package is installed
#                    in a virtual machine as well
# Nothing is installed on this machine but build dependencies, and every scratch file stays under
# build/: the end checks that the package database, the groups and /usr are as they were. Ends with
# each stage's time and one line counting every ctest test that ran.
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(debug tidy windows packages virtual-machine sanitizers fuzz format)
usage() {
  echo "usage: bash scripts/test.sh [--quick | --stage NAME ...]; stages: ${all_stages[*]}" >&2
  exit 64
}
stages=()
quick=""
add_stage() {
  [[ " ${all_stages[*]} " == *" $1 "* ]] || { echo "test.sh: no stage '$1'" >&2; usage; }
  stages+=("$1")
}
while (($# > 0)); do
  case $1 in
    --quick) quick=yes stages+=(debug tidy format) ;;
    --stage)
      (($# > 1)) || usage
      add_stage "$2"
      shift
      ;;
    --stage=*) add_stage "${1#--stage=}" ;;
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

# Every stage's build dependencies at once, before anything runs: installs side by side would
# queue for the package lock.
extra=()
wants windows || wants packages || wants virtual-machine || { wants tidy && [[ -z $quick ]]; } &&
  extra+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine xvfb fonts-wine)
wants packages && extra+=(dpkg-dev file librsvg2-bin nsis zip lintian appstream desktop-file-utils)
wants virtual-machine &&
  extra+=(qemu-system-x86 busybox-static genisoimage libcap2-bin bash-completion adduser
    sg3-utils wodim xorriso libcdio-utils udev eject)
bash scripts/deps.sh "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
# The tests' temporary files (and every tool's that asks TMPDIR) stay in the build tree.
rm -rf build/test/log
rm -f build/test/count-*
mkdir -p build/test/log build/tmp
export TMPDIR=$PWD/build/tmp
started=$SECONDS
cpus=$(nproc)
# One compiler per processor in each build: two builds run at once, and a unity batch of test
# sources takes up to 1.6 GB (under AddressSanitizer).
export CMAKE_BUILD_PARALLEL_LEVEL=$cpus

# The state of the machine before anything ran (after the build dependencies).
bash tests/package/host_unchanged.sh snapshot build/test/host-before

# ---- The pieces of work ----

# build_tree PRESET [TARGET...]: configures and builds; the compiler's words only when it fails.
build_tree() {
  local preset=$1 log=build/test/build-$1.log
  shift
  cmake --preset "$preset" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  if ! cmake --build --preset "$preset" ${1:+--target "$@"} >>"$log" 2>&1; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    return 1
  fi
  echo "built $preset${1:+ ($*)} (log: $log)"
}

# The test programs of a build and what they start, not the programs nobody runs there.
build_tests() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  mapfile -t targets < <(ninja -C "build/$preset" -t targets all | sed -n 's/^\(zelta-[a-z0-9_-]*-tests\): phony$/\1/p')
  ((${#targets[@]} > 0)) || { echo "no test programs in build/$preset" >&2; return 1; }
  build_tree "$preset" "${targets[@]}"
}

# run_ctest PRESET: the tests, side by side; the count is kept for the last line.
run_ctest() {
  local log=build/test/ctest-$1.log
  if ! ctest --preset "$1" -j "$cpus" >"$log" 2>&1; then
    grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" >&2 || true
    return 1
  fi
  grep -E 'tests passed|Total Test time' "$log"
  grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' >"build/test/count-$1"
}

wine_tests() {
  bash scripts/windows.sh --test
  local preset
  for preset in win64 win32; do
    grep -oE 'tests failed out of [0-9]+' "build/$preset/wine-tests.log" | grep -oE '[0-9]+$' >"build/test/count-$preset"
  done
}

# ---- What runs, in order of priority, and what each piece waits for ----
# task NAME STAGE PRIORITY HEAVY "NEEDS" COMMAND...: PRIORITY is a nice value: 0 for what the
# virtual machines wait for and for the test runs (short, and some of them keep time: a starved
# one could time out), more for the other builds; HEAVY pieces (builds, clang-tidy) run two at a
# time, which keeps the compilers' memory bounded.
declare -A t_stage=() t_nice=() t_heavy=() t_needs=() t_cmd=() t_state=() t_pid=() t_begin=() t_end=()
order=()
task() {
  local name=$1
  t_stage[$name]=$2 t_nice[$name]=$3 t_heavy[$name]=$4 t_needs[$name]=$5 t_state[$name]=waiting
  shift 5
  t_cmd[$name]=$(printf '%q ' "$@")
  order+=("$name")
}

both_vm=""
wants virtual-machine && { wants debug || wants windows || wants packages; } && both_vm=yes
if wants virtual-machine; then
  if [[ -n $both_vm ]]; then
    # The machines' programs first, so that they boot early; the rest of each build follows.
    task vm-programs virtual-machine 0 yes "" bash scripts/vm_programs.sh --wine
    task vm-prepare virtual-machine 0 no "" bash scripts/vm_prepare.sh --wine
    if wants packages; then
      task deb packages 0 yes "" bash scripts/package.sh deb
    else
      task deb virtual-machine 0 yes "" bash scripts/package.sh deb
    fi
    task vm virtual-machine 0 no "vm-programs vm-prepare deb" bash scripts/vm.sh --no-build
  else
    task vm virtual-machine 0 yes "" bash scripts/vm.sh
  fi
fi
after_vm_programs=${both_vm:+vm-programs}
if wants debug; then
  task dev-build debug 10 yes "$after_vm_programs" build_tree dev
  task dev-test debug 0 no "dev-build" run_ctest dev
fi
if wants windows || wants packages; then
  task win-build windows 10 yes "$after_vm_programs" bash scripts/windows.sh --build
fi
# Wine's tests wait more than they work: early, so that the waiting overlaps the builds. Wine
# starting a program, and the window waiting for its own moves, fail under a busy processor: the
# pieces of priority 0 that keep it busy (the machines, the other test runs, the fuzzers) do not
# run beside Wine.
wants windows && task wine-test windows 0 no "win-build vm dev-test" wine_tests
if wants fuzz; then
  task fuzz-build fuzz 15 yes "$after_vm_programs" bash scripts/fuzz.sh --build
  # The fuzzers run for a time, not for a number of inputs: at full speed, after Wine's tests.
  task fuzz-run fuzz 0 no "fuzz-build wine-test" bash scripts/fuzz.sh --run
fi
if wants tidy; then
  # The Linux sources read with the dev build (built by the debug stage, else here), the
  # Windows-only ones with the win64 build's commands (configured by the windows stage, else here),
  # a fuzz target's own with the fuzz build's (likewise).
  tidy=()
  wants debug || tidy+=("cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null &&")
  if [[ -n $quick ]]; then
    tidy+=("bash scripts/tidy.sh --changed")
  else
    wants windows || wants packages || tidy+=("bash scripts/windows.sh --configure &&")
    wants fuzz || tidy+=("cmake --preset fuzz >/dev/null &&")
    tidy+=("bash scripts/tidy.sh")
  fi
  task tidy tidy 10 yes "dev-build win-build fuzz-build" bash -c "${tidy[*]}"
fi
if wants packages; then
  [[ -n ${t_stage[deb]:-} ]] || task deb packages 10 yes "" bash scripts/package.sh deb
  # After Wine's tests: it configures the Windows builds again, which ctest reads.
  task pkg-windows packages 10 no "win-build $(wants windows && echo wine-test)" bash scripts/package.sh windows
  check=(--no-make)
  wants virtual-machine && check+=(--no-vm)
  task pkg-check packages 0 no "deb pkg-windows vm $(wants windows && echo wine-test)" \
    timeout 1500 bash tests/package/check_packages.sh "${check[@]}"
fi
if wants sanitizers; then
  task asan-build sanitizers 15 yes "$after_vm_programs" build_tests asan
  task asan-test sanitizers 0 no "asan-build wine-test" run_ctest asan
fi
wants format && task format format 10 no "" bash scripts/format.sh

# ---- Running them ----
log_of() { echo "build/test/log/$1.log"; }
stop_all() {
  local t
  for t in "${order[@]}"; do
    [[ ${t_state[$t]} == running ]] && kill -- "-${t_pid[$t]}" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 143' TERM INT
ready() {
  local need
  for need in ${t_needs[$1]}; do
    [[ -z ${t_stage[$need]:-} ]] && continue  # not part of this run
    [[ ${t_state[$need]} == done ]] || return 1
  done
}
heavy_running() {
  local t n=0
  for t in "${order[@]}"; do
    [[ ${t_state[$t]} == running && ${t_heavy[$t]} == yes ]] && n=$((n + 1))
  done
  echo "$n"
}
start() {
  local name=$1
  t_begin[$name]=$SECONDS t_state[$name]=running
  set -m  # a process group of its own, to be stopped as a whole
  (
    renice -n "$((base_nice + t_nice[$name]))" -p "$BASHPID" >/dev/null
    trap "times >'build/test/log/$name.times'" EXIT  # the processor time it took
    eval "${t_cmd[$name]}"
  ) >"$(log_of "$name")" 2>&1 &
  t_pid[$name]=$!
  set +m
  echo "== ${t_stage[$name]}: $name started at $((SECONDS - started)) s"
}
# The processor seconds a piece and what it started took (times' second line: its children).
cpu_of() {
  awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); n += a[1] * 60 + a[2] } printf "%d", n }' \
    "build/test/log/$1.times" 2>/dev/null || echo 0
}
stage_times=() stage_cpu=()
stage_done() {
  local stage=$1 t first="" last=0 cpu=0
  for t in "${order[@]}"; do
    [[ ${t_stage[$t]} == "$stage" ]] || continue
    [[ ${t_state[$t]} == done ]] || return 0
    [[ -z $first || ${t_begin[$t]} -lt $first ]] && first=${t_begin[$t]}
    ((t_end[$t] > last)) && last=${t_end[$t]}
    cpu=$((cpu + $(cpu_of "$t")))
  done
  stage_times+=(" $stage $((last - first))")
  stage_cpu+=(" $stage $cpu")
  echo "== stage $stage took $((last - first)) s ($cpu s of processor time)"
}
base_nice=$(nice)
remaining=${#t_stage[@]}
while ((remaining > 0)); do
  running=0
  for t in "${order[@]}"; do
    if [[ ${t_state[$t]} == waiting ]] && ready "$t" &&
      [[ ${t_heavy[$t]} == no || $(heavy_running) -lt 2 ]]; then
      start "$t"
    fi
    [[ ${t_state[$t]} == running ]] && running=$((running + 1))
  done
  ((running > 0)) || { echo "test.sh: nothing left can start" >&2; exit 1; }
  finished=""
  rc=0
  wait -n -p finished || rc=$?
  for t in "${order[@]}"; do
    [[ ${t_state[$t]} == running && ${t_pid[$t]} == "$finished" ]] || continue
    t_end[$t]=$SECONDS
    remaining=$((remaining - 1))
    cat "$(log_of "$t")"
    if ((rc != 0)); then
      t_state[$t]=failed
      echo "test.sh: $t (stage ${t_stage[$t]}) failed with exit code $rc (log: $(log_of "$t"))" >&2
      exit "$rc"
    fi
    t_state[$t]=done
    echo "== ${t_stage[$t]}: $t done in $((t_end[$t] - t_begin[$t])) s ($(cpu_of "$t") s of processor time)"
    stage_done "${t_stage[$t]}"
  done
done
trap - EXIT

stage_started=$SECONDS
bash tests/package/host_unchanged.sh check build/test/host-before
stage_times+=(" host-unchanged $((SECONDS - stage_started))")

passed=0
for f in build/test/count-*; do
  [[ -f $f ]] && passed=$((passed + $(cat "$f")))
done
rm -f build/test/count-*
(IFS=','; echo "stage seconds:${stage_times[*]}")
(IFS=','; echo "processor seconds:${stage_cpu[*]}")
echo "tests: $passed passed, 0 failed"
took=$((SECONDS - started))
echo "${quick:+quick }test${full:+ (every stage)} took $((took / 60)) min $((took % 60)) s"
