#!/usr/bin/env bash
# Prepares what the test machines of scripts/vm.sh boot, under build/vm/: Debian's kernel with the
# modules the guest loads (fetched once with apt-get download), the initramfs, the ISO image in the
# ATAPI drive and, with --wine, the guest's Wine prefix (made here: slow under emulation). Builds
# nothing of ours, so it can run while the programs build. Called by scripts/vm.sh and
# scripts/test.sh.
#
#   bash scripts/vm_prepare.sh [--wine]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

[[ $# -eq 0 || ${1:-} == --wine ]] || { echo "usage: bash scripts/vm_prepare.sh [--wine]" >&2; exit 64; }
needs_wine=false
[[ ${1:-} == --wine ]] && needs_wine=true

fail() {
  echo "vm_prepare.sh: $*" >&2
  exit 1
}

bash scripts/deps.sh qemu-system-x86 busybox-static genisoimage wine64 wine ||
  fail "could not install QEMU, BusyBox, genisoimage and Wine"

vm=build/vm
mkdir -p "$vm"

# ---- Kernel ----
# The generic flavour: the cloud one has no 9p, and the guest sees the build tree over 9p.
kernel=$vm/kernel
wanted_modules=(virtio_pci 9pnet_virtio 9p sr_mod sg ata_piix)
late_modules=(virtio_scsi)  # after the IDE drive is up, so that it is sr0 and the SCSI one sr1
wanted_modules+=(overlay)  # the throwaway root of 70-packages
wanted_modules+=(isofs)  # a read-only mount of the kernel drive's disc
# ---- Kernel drives: the kernel's SCSI target, its user-space backstore and loopback fabric ----
target_modules=(configfs target_core_mod uio target_core_user tcm_loop)
# ---- USB drives: usb-storage behind USB/IP's virtual host controller ----
target_modules+=(usb_storage vhci_hcd)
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
