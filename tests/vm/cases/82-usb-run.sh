# The KALDOR behind a USB bridge (a bridge that passes everything): attached to the kernel's
# virtual host controller, usb-storage takes it as a Bulk-Only mass-storage device and sr and sg
# bind to it. Through the kernel's USB stack, list shows it, items reads its seven items, and an
# ordinary user's run through the command helper passes all seven with the record, every command
# wrapped in a CBW and CSW by usb-storage. The same run on a kernel drive over tcm_loop times the
# USB path against it (the check prints both and their ratio). Both drives' tests and spin-up are
# short (kernel-quick).

vm_seconds=74

guest() {
  usb_drive ud0 kernel-quick 0 2>>setup.err || return 1
  kernel_drive kd0 kernel-quick 2>>setup.err || return 1
  dmesg >dmesg.txt
  run list "$ZELTA_CLI" --trace list.trace list
  run items "$ZELTA_CLI" --trace items.trace items --drive "$(kd_index ud0)"
  kd_install_helper || return 1
  # QEMU's drives as udev would set them up too, so that the user's list is root's.
  chgrp cdrom /dev/sr0 /dev/sr1
  chmod 660 /dev/sr0 /dev/sr1
  local cdrom name start
  cdrom=$(getent group cdrom | cut -d: -f3)
  for name in ud0 kd0; do
    start=$(date +%s.%N)
    kd_user "$cdrom,$kd_helper_gid" "run-$name" timeout 300 "$ZELTA_CLI" --trace "run-$name.trace" \
      run --drive "$(kd_index $name)" --log "$PWD/run-$name.log"
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f\n", b - a }' >"run-$name.seconds"
  done
  kd_remove_helper
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local ud
  ud=$(kd_address ud0)
  # usb-storage took the bridge, and sr found the drive's capabilities through it.
  expect_line dmesg.txt 'usb-storage [0-9]+-1:1\.0: USB Mass Storage device detected'
  expect_line dmesg.txt "scsi ${ud//-/:}: CD-ROM +KALDOR +CD-RW +KD4411R +1\.20"
  expect_line dmesg.txt "sr ${ud//-/:}: \[sr[0-9]+\] scsi3-mmc drive: 48x/48x writer cd/rw xa/form2 cdda tray"
  expect_line ud0.firmware.log ' serving USB port 0: KALDOR'
  # The kernel's enumeration asked for the one LUN; no reset, no stall but those of failed
  # commands' empty data phases.
  expect_no_line ud0.firmware.log 'USB (RESET Bulk|CBW not valid|UNLINK|HANG)'

  expect_rc list 0
  expect_line list.out "^ ?$ud [A-Z]:KALDOR  CD-RW  KD4411R   1\.20 CD-RW     K44R[0-9]{8}$"
  expect_rc items 0
  expect_lines items.out 7 '.'

  local name item
  for name in ud0 kd0; do
    expect_rc "run-$name" 0
    for item in Laser Memory Controller Flash 'Tray Out' 'Tray In' 'Spindle Motor'; do
      expect_line "run-$name.out" "^$item: PASS \([0-9.]+ s\)$"
    done
    expect_lines "run-$name.log" 4 $'\r$'
    expect_line "run-$name.log" $'^(PASS ){7}\r$'
    expect_lines "run-$name.trace" 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12 DATA 00 0A 00 00 .* NOTE through the command helper$'
    expect_lines "run-$name.trace" 7 '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12 NOTE through the command helper$'
    expect_lines "$name.firmware.log" 7 'CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 DATA 00 0A 00 00 .* STATUS 0 SENSE 0/00/00 '
    [[ $(grep ' CMD ' "$name.firmware.log" | tail -1) == *'TRAY closed' ]] ||
      fail_check "$name.firmware.log: the tray is not closed after the last command"
  done
  local usb tcm
  usb=$(cat run-ud0.seconds 2>/dev/null)
  tcm=$(cat run-kd0.seconds 2>/dev/null)
  echo "  a full run over USB: $usb s; over tcm_loop: $tcm s; ratio" \
    "$(awk -v u="$usb" -v t="$tcm" 'BEGIN { if (t > 0) printf "%.3f", u / t }')" >&2
}
