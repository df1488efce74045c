# A kernel drive: our KALDOR firmware behind the kernel's SCSI target, bound by sr and sg like any
# CD-RW drive. list shows it with the kernel's address beside the two QEMU drives; items reads its
# seven items from the self-test feature of its real feature list; a whole run as root sends every
# self-test request (0xE6 02 with its 12-byte packet) and result (0xE6 03, of which the kernel
# keeps 10 bytes of CDB) through the kernel's SCSI stack: seven PASS, the log record, the tray
# loaded. The kernel's own probe and opens reach the firmware between our commands, and its probe
# used up the power-on unit attention before our first command.

vm_seconds=44

guest() {
  kernel_drive kd0 default 2>>setup.err || return 1
  record_drives
  run list "$ZELTA_CLI" --trace list.trace list
  run items "$ZELTA_CLI" --trace items.trace items
  local start
  start=$(date +%s.%N)
  run run timeout 300 "$ZELTA_CLI" --trace run.trace run --log run.log
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >run.seconds
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local kd
  kd=$(kd_address kd0)
  expect_rc list 0
  expect_lines list.out 3 '.'
  expect_line list.out "^ ?$kd [A-Z]:KALDOR  CD-RW  KD4411R   1\.20 CD-RW     K44R[0-9]{8}$"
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
  # The kernel's residue: the feature list was asked for with room for 4096 bytes, and the program
  # was told of exactly the bytes the firmware sent.
  local walk='CDB 46 00 00 00 00 00 00 10 00 00 00 00 DIR in LEN 4096' sent
  sent=$(sed -n "s/.* $walk STATUS 0 .* XFER \([0-9]*\) .*/\1/p" kd0.firmware.log | head -1)
  ((${sent:-0} > 0 && sent < 4096)) || fail_check "kd0.firmware.log: the feature list was '$sent' bytes"
  expect_line items.trace "^$walk VIA pt STATUS 1 SENSE 0/00/00 XFER $sent$"

  expect_rc run 0
  local item
  for item in Laser Memory Controller Flash 'Tray Out' 'Tray In' 'Spindle Motor'; do
    expect_line run.out "^$item: PASS \([0-9.]+ s\)$"
  done
  expect_lines run.out 7 ': PASS '
  expect_line run.out '^ +Test Complete !'
  expect_lines run.err 0 '.'
  expect_lines run.trace 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12 DATA 00 0A 00 00 '
  expect_lines run.trace 7 '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12$'
  expect_no_line run.trace 'NOTE'
  # The record: four lines, CR LF, seven PASS.
  expect_lines run.log 4 $'\r$'
  expect_line run.log $'^(PASS ){7}\r$'

  # The firmware's own log: the kernel's probe reached it first and used up the power-on unit
  # attention, which none of our commands saw; each request arrived with its packet; the tray was
  # closed after the last command.
  expect_line kd0.firmware.log ' serving kd0 on /dev/uio[0-9]+: KALDOR'
  expect_line kd0.firmware.log 'CMD [0-9]+ CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 STATUS 2 SENSE 6/29/00 '
  local name
  for name in list items run; do expect_no_line $name.trace 'SENSE 6/29/00'; done
  expect_lines kd0.firmware.log 7 'CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 DATA 00 0A 00 00 .* STATUS 0 SENSE 0/00/00 '
  expect_no_line kd0.firmware.log 'HANG|LOST|NOTICE'
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
}
