# Every tray move the cases asked for was seen from outside the guest: QEMU's monitor reported
# each device's tray opening and closing, in the same order, and no other move.

vm_every_machine=yes

guest() {
  :
}

check() {
  local device
  for device in atapi kaldor; do
    diff <(tray_events "$device") <(grep -h "^$device " ../*/tray-moves.txt 2>/dev/null | cut -d' ' -f2) >&2 ||
      fail_check "the monitor's tray events for $device differ from the moves the cases made"
  done
}
