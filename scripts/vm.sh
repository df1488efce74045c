#!/usr/bin/env bash
# Boots a Debian kernel under QEMU with two emulated optical drives (an ATAPI drive on IDE holding
# a disc, and an empty SCSI CD-ROM on virtio-scsi that calls itself the supported model), and runs
# our programs inside it against the kernel's real sr and sg drivers: the Linux build directly, the
# Windows build under Wine. Each case in tests/vm/cases/ runs in the guest, leaves its outputs and
# command traces in build/vm/out/CASE/, and is checked here afterwards. Called by scripts/test.sh;
# runs on its own as well:
#
#   bash scripts/vm.sh                 # every case
#   bash scripts/vm.sh 10-list 40-user # only these cases (names without .sh)
#
# ZELTA_VM_TIMEOUT bounds the boot in seconds (default 1800); ZELTA_VM_ACCEL picks QEMU's
# accelerator (default tcg).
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

# The programs of others that meet the kernel drives in the guest (the guest runs the host's).
bash scripts/deps.sh qemu-system-x86 busybox-static genisoimage libcap2-bin \
  g++-mingw-w64-x86-64-posix wine64 wine sg3-utils wodim xorriso libcdio-utils udev eject ||
  fail "could not install QEMU, BusyBox, genisoimage, setcap, Wine and the optical drive tools"

qemu=qemu-system-x86_64
accel=${ZELTA_VM_ACCEL:-tcg}
timeout_s=${ZELTA_VM_TIMEOUT:-1800}
command -v "$qemu" >/dev/null && "$qemu" --version >/dev/null 2>&1 ||
  fail "QEMU cannot run here: $qemu is missing or broken"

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
needs_wine=false
for c in "${cases[@]}"; do
  grep -q 'wine_ready' "tests/vm/cases/$c.sh" && needs_wine=true
done

# ---- Programs ----
echo "vm: building the programs"
cmake --preset dev >/dev/null || fail "configuring the dev build failed"
cmake --build --preset dev --target zelta-cli zelta-drive-state zelta-rawio-helper zelta-kernel-drive \
  zelta-window-run >"$vm/build-dev.log" 2>&1 ||
  fail "building zelta-cli, zelta-drive-state, zelta-rawio-helper, zelta-kernel-drive and zelta-window-run failed (log: $vm/build-dev.log)"
if $needs_wine; then
  cmake --preset win64 >/dev/null || fail "configuring the win64 cross-build failed"
  cmake --build --preset win64 --target zelta-cli zelta-drive-state >"$vm/build-win64.log" 2>&1 ||
    fail "cross-building zelta-cli.exe and zelta-drive-state.exe failed (log: $vm/build-win64.log)"
fi

# ---- Kernel ----
# The generic flavour: the cloud one has no 9p, and the guest sees the build tree over 9p.
kernel=$vm/kernel
wanted_modules=(virtio_pci 9pnet_virtio 9p sr_mod sg ata_piix)
late_modules=(virtio_scsi)  # after the IDE drive is up, so that it is sr0 and the SCSI one sr1
wanted_modules+=(overlay)  # the throwaway root of 70-packages
wanted_modules+=(isofs)  # a read-only mount of the kernel drive's disc
# ---- Kernel drives: the kernel's SCSI target, its user-space backstore and loopback fabric ----
target_modules=(configfs target_core_mod uio target_core_user tcm_loop)
modules_wanted="${wanted_modules[*]} / ${late_modules[*]} / ${target_modules[*]}"
if [[ ! -f $kernel/vmlinuz || $(cat "$kernel/wanted" 2>/dev/null) != "$modules_wanted" ]]; then
  kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
      awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
  }
  pkg=$(kernel_package)
  if [[ -z $pkg ]]; then
    # A machine whose package lists were cleaned knows no kernel package yet.
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq || true
    pkg=$(kernel_package)
  fi
  [[ -n $pkg ]] || fail "no Debian kernel package found for linux-image-amd64"
  echo "vm: fetching $pkg"
  rm -rf "$vm/download" "$kernel.new"
  mkdir -p "$vm/download" "$kernel.new/modules"
  (cd "$vm/download" && apt-get download "$pkg" >/dev/null 2>&1) || fail "apt-get download $pkg failed"
  dpkg-deb -x "$vm/download"/*.deb "$vm/download/root" || fail "unpacking $pkg failed"
  cp "$vm/download"/root/boot/vmlinuz-* "$kernel.new/vmlinuz"
  # Every module with its dependencies, copied flat and listed in an order that loads.
  declare -A ko_path=() seen=() builtin=()
  while IFS= read -r f; do
    name=$(basename "$f" .ko)
    ko_path[${name//-/_}]=$f
  done < <(find "$vm/download/root/lib/modules" -name '*.ko')
  while IFS= read -r f; do
    name=$(basename "$f" .ko)
    builtin[${name//-/_}]=1
  done < <(cat "$vm/download"/root/lib/modules/*/modules.builtin 2>/dev/null)
  order=()
  visit() {
    local name=${1//-/_} dep deps
    [[ -n ${seen[$name]:-} ]] && return 0
    seen[$name]=1
    [[ -z ${ko_path[$name]:-} && -n ${builtin[$name]:-} ]] && return 0
    [[ -n ${ko_path[$name]:-} ]] || fail "module $name is not in $pkg"
    deps=$(tr '\0' '\n' <"${ko_path[$name]}" | sed -n 's/^depends=//p' | head -1)
    for dep in ${deps//,/ }; do visit "$dep"; done
    cp "${ko_path[$name]}" "$kernel.new/modules/$name.ko"
    order+=("$name")
  }
  for m in "${wanted_modules[@]}"; do visit "$m"; done
  printf '%s\n' "${order[@]}" '@wait 1' >"$kernel.new/modules.list"
  order=()
  for m in "${late_modules[@]}"; do visit "$m"; done
  printf '%s\n' "${order[@]}" '@wait 2' >>"$kernel.new/modules.list"
  order=()
  for m in "${target_modules[@]}"; do visit "$m"; done
  ((${#order[@]} == 0)) || printf '%s\n' "${order[@]}" >>"$kernel.new/modules.list"
  echo "$modules_wanted" >"$kernel.new/wanted"
  rm -rf "$vm/download" "$kernel"
  mv "$kernel.new" "$kernel"
fi

# ---- Initramfs: BusyBox, the modules, and an init that hands over to the host's root ----
initramfs=$vm/initramfs
rm -rf "$initramfs" "$vm/initramfs.cpio"
mkdir -p "$initramfs"/{bin,proc,sys,dev,host,modules}
cp /bin/busybox "$initramfs/bin/busybox"
cp tests/vm/init "$initramfs/init"
chmod 755 "$initramfs/init"
cp "$kernel"/modules/*.ko "$initramfs/modules/"
cp "$kernel/modules.list" "$initramfs/modules.list"
(cd "$initramfs" && find . | busybox cpio -o -H newc 2>/dev/null) >"$vm/initramfs.cpio" ||
  fail "packing the initramfs failed"

# ---- The disc: an ISO image made now ----
mkdir -p "$vm/disc"
echo "ZELTA test disc" >"$vm/disc/README.TXT"
genisoimage -quiet -V ZELTA_TEST -o "$vm/disc.iso" "$vm/disc" || fail "making the ISO image failed"

# ---- A Wine prefix for the guest, whose D: is the first optical drive ----
# Made here (slow under emulation) and copied into the guest's memory there, since Wine needs to
# write to it.
prefix=$vm/wineprefix
if $needs_wine && [[ ! -f $prefix/system.reg || ! -L $prefix/dosdevices/d:: ]] ||
  $needs_wine && ! grep -A3 -F '[Software\\Wine\\Drives]' "$prefix/system.reg" | grep -q '^"d:"="cdrom"$'; then
  echo "vm: setting up the guest's Wine prefix"
  rm -rf "$prefix"
  (
    export WINEPREFIX=$repo/$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export HOME=$repo/$vm/home XDG_CONFIG_HOME=$repo/$vm/home/.config XDG_DATA_HOME=$repo/$vm/home/.local/share
    unset DISPLAY WAYLAND_DISPLAY
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    wineboot --init </dev/null >/dev/null 2>&1
    # The 64-bit view, which Wine's drive manager reads: `wine` may start the 32-bit reg.
    wine reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f /reg:64 </dev/null >/dev/null 2>&1
    wineserver -w
  ) || fail "could not set up the Wine prefix in $prefix"
  rm -f "$prefix/dosdevices/d:" "$prefix/dosdevices/d::"
  ln -s /dev/sr0 "$prefix/dosdevices/d:"
  ln -s /dev/sr0 "$prefix/dosdevices/d::"
fi

# ---- The Debian package, made here for the case that installs it in the guest ----
if [[ " ${cases[*]} " == *" 70-packages "* ]]; then
  echo "vm: making the Debian package"
  bash scripts/deps.sh bash-completion libcap2-bin adduser || fail "could not install what 70-packages uses"
  bash scripts/package.sh deb >"$vm/package.log" 2>&1 ||
    fail "making the Debian package failed (log: $vm/package.log)"
fi

out=$vm/out
rm -rf "$out"
mkdir -p "$out"

# ---- Boot ----
# QMP over a pair of pipes: the host reads the tray events the device model emits.
qmp=$vm/qmp
rm -f "$qmp.in" "$qmp.out" "$vm/qmp-events.log" "$vm/console.log"
mkfifo "$qmp.in" "$qmp.out"
cat "$qmp.out" >"$vm/qmp-events.log" &
qmp_reader=$!
exec 7<>"$qmp.in"
cleanup() {
  exec 7>&- || true
  kill "$qmp_reader" 2>/dev/null || true
  rm -f "$qmp.in" "$qmp.out"
}
trap cleanup EXIT

cases_arg=$(IFS=,; echo "${cases[*]}")
# no_timer_check: on a busy host an emulated machine may miss the kernel's timer check at boot,
# which then panics.
echo "vm: booting (${accel}, limit ${timeout_s} s) for ${#cases[@]} cases: ${cases[*]}"
boot_start=$(now)
printf '%s\n' '{"execute":"qmp_capabilities"}' >&7
set +e
timeout -k 10 "$timeout_s" "$qemu" \
  -machine pc,accel="$accel" -m 1536 -smp 1 -nodefaults -no-reboot \
  -display none -serial file:"$vm/console.log" -nic none \
  -chardev pipe,id=qmp,path="$qmp" -mon chardev=qmp,mode=control \
  -kernel "$kernel/vmlinuz" -initrd "$vm/initramfs.cpio" \
  -append "console=ttyS0 no_timer_check quiet loglevel=3 panic=-1 zelta_repo=$repo zelta_cases=$cases_arg" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs local,path="$repo/$out",mount_tag=evidence,security_model=none,multidevs=remap \
  -drive if=none,id=atapi,media=cdrom,readonly=on,file="$vm/disc.iso" \
  -device ide-cd,drive=atapi,bus=ide.1,unit=0,id=atapi \
  -device virtio-scsi-pci,id=scsi \
  -drive if=none,id=kaldor,media=cdrom \
  -device scsi-cd,drive=kaldor,bus=scsi.0,id=kaldor,vendor=KALDOR,product="CD-RW  KD4411R",ver=1.20 \
  </dev/null >"$vm/qemu.log" 2>&1
qemu_rc=$?
set -e
boot_seconds=$(since "$boot_start")
sleep 0.2
if [[ ! -f $out/done ]]; then
  # A machine whose init never spoke did not start: that is QEMU itself failing.
  if ! grep -q 'zelta-vm: started' "$vm/console.log" 2>/dev/null; then
    if ((qemu_rc == 124 || qemu_rc == 137)); then
      fail "QEMU cannot run here: the guest did not start within $timeout_s s ($accel; $vm/qemu.log)"
    fi
    fail "QEMU cannot run here (exit $qemu_rc): $(head -1 "$vm/qemu.log")"
  fi
  grep -h 'zelta-vm:' "$vm/console.log" 2>/dev/null | grep -v 'zelta-vm: started' >&2 || true
  if ((qemu_rc == 124 || qemu_rc == 137)); then
    fail "the guest did not finish within $timeout_s s (console: $vm/console.log)"
  fi
  fail "the guest ended before its cases ran (QEMU exit $qemu_rc; $vm/qemu.log, $vm/console.log)"
fi
echo "vm: boot took $boot_seconds s"

# ---- Checks ----
# shellcheck source=tests/vm/lib.sh
export ZELTA_VM_DIR=$repo/$vm
source tests/vm/lib.sh
failed=()
for c in "${cases[@]}"; do
  if [[ ! -f $out/$c/guest.rc ]]; then
    echo "vm: $c: did not run in the guest" >&2
    failed+=("$c")
    continue
  fi
  if (
    cd "$out/$c"
    # shellcheck disable=SC1090
    source "$repo/tests/vm/cases/$c.sh"
    vm_failures=0
    check
    ((vm_failures == 0))
  ); then
    echo "vm: $c: ok ($(cat "$out/$c/seconds") s in the guest)"
  else
    echo "vm: $c: FAILED (evidence in $out/$c)" >&2
    failed+=("$c")
  fi
done
echo "vm: stage took $(since "$stage_start") s"
((${#failed[@]} == 0)) || fail "${#failed[@]} of ${#cases[@]} cases failed: ${failed[*]}"
echo "vm: ${#cases[@]} cases passed"
