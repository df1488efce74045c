# A kernel drive: our KALDOR firmware behind the kernel's SCSI target. The kernel binds sr and sg
# to it; list shows it with the kernel's address beside the two QEMU drives, and items reads its
# seven items from the self-test feature in its real feature list. The kernel's own probe and
# open sent commands of their own before ours and took the firmware's power-on unit attention.

guest() {
  kernel_drive kd0 default 2>>setup.err || return 1
  record_drives
  run list "$ZELTA_CLI" --trace list.trace list
  run items "$ZELTA_CLI" --trace items.trace items
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local kd
  kd=$(kd_address kd0)
  expect_rc list 0
  expect_lines list.out 3 '.'
  expect_line list.out "^ ?$kd [A-Z]:KALDOR  CD-RW  KD4411R   1\.20 CD-RW    $"
  expect_line list.trace '^CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 SENSE 0/00/00 XFER 96$'

  expect_rc items 0
  diff items.out - >&2 <<'OUT' || fail_check "items.out: not the seven items"
Laser
Memory
Controller
Flash
Tray Out
Tray In
Spindle Motor
OUT
  expect_line items.trace '^CDB 46 .* STATUS 1 SENSE 0/00/00 XFER [1-9][0-9]*$'

  # The firmware's own log: the kernel's probe reached it first and used up the power-on unit
  # attention; none of our commands saw it.
  expect_line kd0.firmware.log ' serving kd0 on /dev/uio[0-9]+: KALDOR'
  expect_line kd0.firmware.log 'CMD [0-9]+ CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 STATUS 2 SENSE 6/29/00 '
  expect_no_line list.trace 'SENSE 6/29/00'
  expect_no_line items.trace 'SENSE 6/29/00'
  expect_line kd0.firmware.log 'CMD [0-9]+ CDB 46 '
}
