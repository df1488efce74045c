#!/usr/bin/env bash
# Boots a Debian kernel under QEMU with two emulated optical drives (an ATAPI drive on IDE holding
# a disc, and an empty SCSI CD-ROM on virtio-scsi that calls itself the supported model), and runs
# our programs inside it against the kernel's real sr and sg drivers: the Linux build directly, the
# Windows build under Wine. Each case in tests/vm/cases/ runs in a guest, leaves its outputs and
# command traces in build/vm/out/CASE/, and is checked here afterwards. The cases are shared out
# among a few machines booted side by side (most of a case is waiting for the drive). Called by
# scripts/test.sh; runs on its own as well:
#
#   bash scripts/vm.sh                 # every case
#   bash scripts/vm.sh 10-list 40-user # only these cases (names without .sh)
#   bash scripts/vm.sh --no-build ...  # the programs and the package are built already
#
# ZELTA_VM_TIMEOUT bounds each machine's boot in seconds (default 1800); ZELTA_VM_MACHINES is how
# many machines at most (default 3, fewer where memory is short); ZELTA_VM_ACCEL picks QEMU's accelerator: kvm, tcg, or auto
# (the default: KVM where the processor offers it and /dev/kvm opens, else TCG, and TCG after all
# when a KVM guest does not start).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

fail() {
  echo "vm.sh: $*" >&2
  exit 1
}

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
stage_start=$(now)

build=yes
if [[ ${1:-} == --no-build ]]; then
  build=""
  shift
fi

# The programs of others that meet the kernel drives in the guest (the guest runs the host's).
bash scripts/deps.sh qemu-system-x86 busybox-static genisoimage libcap2-bin \
  g++-mingw-w64-x86-64-posix wine64 wine sg3-utils wodim xorriso libcdio-utils udev eject ||
  fail "could not install QEMU, BusyBox, genisoimage, setcap, Wine and the optical drive tools"

qemu=qemu-system-x86_64
timeout_s=${ZELTA_VM_TIMEOUT:-1800}
# Each machine may take 1.5 GB; the builds beside them keep about 4 GB.
available=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
fits=$(((${available:-0} - 4096) / 1600))
((fits < 1)) && fits=1
((fits > 3)) && fits=3
max_machines=${ZELTA_VM_MACHINES:-$fits}
[[ $max_machines =~ ^[1-9][0-9]*$ ]] || fail "ZELTA_VM_MACHINES must be a number from 1"
command -v "$qemu" >/dev/null && "$qemu" --version >/dev/null 2>&1 ||
  fail "QEMU cannot run here: $qemu is missing or broken"
accel=${ZELTA_VM_ACCEL:-auto}
if [[ $accel == auto ]]; then
  accel=tcg
  # A processor without vmx or svm offers no KVM worth the name, whatever /dev/kvm says.
  if [[ -r /dev/kvm && -w /dev/kvm ]] && grep -qwE 'vmx|svm' /proc/cpuinfo; then accel=kvm; fi
fi
[[ $accel == kvm || $accel == tcg ]] || fail "ZELTA_VM_ACCEL must be kvm, tcg or auto"

vm=build/vm
mkdir -p "$vm"

# ---- Cases ----
cases=()
if (($# > 0)); then
  for c in "$@"; do
    [[ -f tests/vm/cases/$c.sh ]] || fail "no case tests/vm/cases/$c.sh"
    cases+=("$c")
  done
else
  for f in tests/vm/cases/*.sh; do cases+=("$(basename "$f" .sh)"); done
fi
((${#cases[@]} > 0)) || fail "no cases in tests/vm/cases"

# Windows programs and the Wine prefix only for cases that use Wine.
uses_wine() { grep -q 'wine_ready' "tests/vm/cases/$1.sh"; }
needs_wine=false
for c in "${cases[@]}"; do
  uses_wine "$c" && needs_wine=true
done
wine=()
$needs_wine && wine=(--wine)
needs_package=false
[[ " ${cases[*]} " == *" 70-packages "* ]] && needs_package=true

# ---- Programs ----
if [[ -n $build ]]; then
  echo "vm: building the programs"
  bash scripts/vm_programs.sh "${wine[@]}" >/dev/null ||
    fail "building the programs the guest runs failed"
  if $needs_package; then
    echo "vm: making the Debian package"
    bash scripts/package.sh deb >"$vm/package.log" 2>&1 ||
      fail "making the Debian package failed (log: $vm/package.log)"
  fi
fi
[[ -x build/dev/src/views/cli/zelta-cli ]] || fail "no build/dev: build the programs first (without --no-build)"
if $needs_package; then
  bash scripts/deps.sh bash-completion libcap2-bin adduser || fail "could not install what 70-packages uses"
  compgen -G 'build/packages/zelta_*.deb' >/dev/null || fail "no Debian package in build/packages"
fi
bash scripts/vm_prepare.sh "${wine[@]}" || fail "preparing the machines failed"

# ---- Machines: the cases shared out ----
# A case's share is its vm_seconds (its usual time in the guest, 30 when it does not say), the
# cases that use Wine counting as one (Wine starts once per boot), and the biggest go first to
# the machine with the least so far. Within a machine the cases run in the order of their names,
# then those with vm_every_machine=yes, which run in each machine.
declared() { sed -n "s/^$2=\([0-9a-z]*\).*/\1/p" "tests/vm/cases/$1.sh" | head -n 1; }
every=() units=() wine_unit="" wine_seconds=0
for c in "${cases[@]}"; do
  s=$(declared "$c" vm_seconds)
  s=${s:-30}
  if [[ $(declared "$c" vm_every_machine) == yes ]]; then
    every+=("$c")
  elif uses_wine "$c"; then
    wine_unit+="${wine_unit:+ }$c" wine_seconds=$((wine_seconds + s))
  else
    units+=("$s $c")
  fi
done
[[ -n $wine_unit ]] && units+=("$wine_seconds $wine_unit")
machines=$max_machines
((${#units[@]} < machines)) && machines=${#units[@]}
((machines > 0)) || machines=1
declare -a load=() share=()
for ((m = 0; m < machines; m++)); do load[m]=0 share[m]=""; done
while read -r s unit; do
  best=0
  for ((m = 1; m < machines; m++)); do ((load[m] < load[best])) && best=$m; done
  load[best]=$((load[best] + s))
  share[best]+=" $unit"
done < <(printf '%s\n' "${units[@]}" | sort -k1,1nr -k2,2)
# shellcheck disable=SC2068  # the shares are lists of names
assigned=$(printf '%s\n' ${share[@]} "${every[@]}" | grep -c . || true)
((assigned == ${#cases[@]})) || fail "shared out $assigned of ${#cases[@]} cases"

out=$vm/out
rm -rf "$out" "$vm"/machine-*
mkdir -p "$out"

# ---- Boot ----
# One machine: QMP over a pair of pipes (the host reads the tray events the device model emits),
# the console and QEMU's own words in its folder, its cases' evidence under its out/.
# no_timer_check: on a busy host an emulated machine may miss the kernel's timer check at boot,
# which then panics.
boot_machine() {
  local dir=$1 accel=$2 list=$3 rc
  local qmp=$dir/qmp
  rm -f "$qmp.in" "$qmp.out" "$dir/qmp-events.log" "$dir/console.log" "$dir/qemu.pid"
  mkfifo "$qmp.in" "$qmp.out"
  cat "$qmp.out" >"$dir/qmp-events.log" &
  local reader=$!
  exec 7<>"$qmp.in"
  printf '%s\n' '{"execute":"qmp_capabilities"}' >&7
  local machine=(-machine pc -accel tcg)
  [[ $accel == kvm ]] && machine=(-machine pc -cpu host -accel kvm -accel tcg)
  timeout -k 10 "$timeout_s" "$qemu" \
    "${machine[@]}" -m 1536 -smp 1 -nodefaults -no-reboot \
    -display none -serial file:"$dir/console.log" -nic none \
    -chardev pipe,id=qmp,path="$qmp" -mon chardev=qmp,mode=control \
    -kernel "$vm/kernel/vmlinuz" -initrd "$vm/initramfs.cpio" \
    -append "console=ttyS0 no_timer_check quiet loglevel=3 panic=-1 zelta_repo=$repo zelta_cases=$list" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs local,path="$repo/$dir/out",mount_tag=evidence,security_model=none,multidevs=remap \
    -drive if=none,id=atapi,media=cdrom,readonly=on,file="$vm/disc.iso" \
    -device ide-cd,drive=atapi,bus=ide.1,unit=0,id=atapi \
    -device virtio-scsi-pci,id=scsi \
    -drive if=none,id=kaldor,media=cdrom \
    -device scsi-cd,drive=kaldor,bus=scsi.0,id=kaldor,vendor=KALDOR,product="CD-RW  KD4411R",ver=1.20 \
    </dev/null >"$dir/qemu.log" 2>&1 &
  echo $! >"$dir/qemu.pid"
  if [[ $accel == kvm ]]; then
    # Some hosts open /dev/kvm but cannot run this guest: it never starts.
    local waited=0
    while ((waited < 30)) && ! grep -q 'zelta-vm: started' "$dir/console.log" 2>/dev/null; do
      kill -0 "$(cat "$dir/qemu.pid")" 2>/dev/null || break
      sleep 1
      waited=$((waited + 1))
    done
    if ! grep -q 'zelta-vm: started' "$dir/console.log" 2>/dev/null; then
      kill "$(cat "$dir/qemu.pid")" 2>/dev/null || true
      wait "$(cat "$dir/qemu.pid")" 2>/dev/null || true
      exec 7>&-
      kill "$reader" 2>/dev/null || true
      echo "vm: $(basename "$dir"): no start with KVM in 30 s, emulating the processor instead"
      rm -rf "${dir:?}/out" && mkdir -p "$dir/out"
      boot_machine "$dir" tcg "$list"
      return
    fi
  fi
  rc=0
  wait "$(cat "$dir/qemu.pid")" || rc=$?
  echo "$rc" >"$dir/qemu.rc"
  exec 7>&-
  kill "$reader" 2>/dev/null || true
  rm -f "$qmp.in" "$qmp.out" "$dir/qemu.pid"
}

# Machines still running when this script is stopped go down with it (QEMU under timeout has a
# process group of its own).
stop_machines() {
  local f
  for f in "$vm"/machine-*/qemu.pid; do
    [[ -f $f ]] && kill "$(cat "$f")" 2>/dev/null || true
  done
}
trap stop_machines EXIT
trap 'exit 143' TERM INT

pids=()
for ((m = 0; m < machines; m++)); do
  dir=$vm/machine-$((m + 1))
  mkdir -p "$dir/out"
  read -r -a mine <<<"${share[m]}"
  mapfile -t mine < <({ printf '%s\n' "${mine[@]}" | sort; printf '%s\n' "${every[@]}"; } | grep .)
  printf '%s\n' "${mine[@]}" >"$dir/cases"
  echo "vm: machine $((m + 1)) ($accel, limit $timeout_s s): ${mine[*]}"
  list=$(IFS=,; echo "${mine[*]}")
  (
    start=$(now)
    boot_machine "$dir" "$accel" "$list"
    since "$start" >"$dir/seconds"
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
trap - EXIT TERM INT

# ---- What each machine did ----
for ((m = 0; m < machines; m++)); do
  dir=$vm/machine-$((m + 1))
  name="machine $((m + 1))"
  qemu_rc=$(cat "$dir/qemu.rc" 2>/dev/null || echo 1)
  if [[ ! -f $dir/out/done ]]; then
    # A machine whose init never spoke did not start: that is QEMU itself failing.
    if ! grep -q 'zelta-vm: started' "$dir/console.log" 2>/dev/null; then
      if ((qemu_rc == 124 || qemu_rc == 137)); then
        fail "QEMU cannot run here: $name did not start within $timeout_s s ($accel; $dir/qemu.log)"
      fi
      fail "QEMU cannot run here (exit $qemu_rc): $(head -1 "$dir/qemu.log")"
    fi
    grep -h 'zelta-vm:' "$dir/console.log" 2>/dev/null | grep -v 'zelta-vm: started' >&2 || true
    if ((qemu_rc == 124 || qemu_rc == 137)); then
      fail "$name did not finish within $timeout_s s (console: $dir/console.log)"
    fi
    fail "$name ended before its cases ran (QEMU exit $qemu_rc; $dir/qemu.log, $dir/console.log)"
  fi
  echo "vm: $name took $(cat "$dir/seconds") s"
done

# ---- Checks ----
# shellcheck source=tests/vm/lib.sh
source tests/vm/lib.sh
failed=()
for c in "${cases[@]}"; do
  for dir in "$vm"/machine-*; do
    grep -qx "$c" "$dir/cases" || continue
    where=$dir/out/$c
    label=$c
    if [[ " ${every[*]} " == *" $c "* ]]; then
      label="$c@${dir##*-}"
      ln -sfn "../${dir#"$vm"/}/out/$c" "$out/$label"
    else
      ln -sfn "../${dir#"$vm"/}/out/$c" "$out/$c"
    fi
    if [[ ! -f $where/guest.rc ]]; then
      echo "vm: $label: did not run in the guest" >&2
      failed+=("$label")
      continue
    fi
    if (
      cd "$where"
      export ZELTA_VM_DIR=$repo/$dir
      # Every case's evidence, whichever machine ran it (those checked before this one are there).
      export ZELTA_VM_OUT=$repo/$out
      # shellcheck disable=SC1090
      source "$repo/tests/vm/cases/$c.sh"
      vm_failures=0
      check
      ((vm_failures == 0))
    ); then
      echo "vm: $label: ok ($(cat "$where/seconds") s in the guest)"
    else
      echo "vm: $label: FAILED (evidence in $out/$label)" >&2
      failed+=("$label")
    fi
  done
done
echo "vm: stage took $(since "$stage_start") s"
((${#failed[@]} == 0)) || fail "${#failed[@]} of ${#cases[@]} cases failed: ${failed[*]}"
echo "vm: all ${#cases[@]} cases passed (machines: $machines)"
