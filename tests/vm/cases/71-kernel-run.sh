# A whole run on the kernel drive, as root: every self-test request (0xE6 02 with its 12-byte
# packet going out) and result (0xE6 03, the kernel passing on the 10 bytes it keeps of the CDB)
# crosses the kernel's SCSI stack; seven PASS, the log record written, the tray loaded at the end.

guest() {
  kernel_drive kd0 default 2>>setup.err || return 1
  local start
  start=$(date +%s.%N)
  run run timeout 300 "$ZELTA_CLI" --trace run.trace run --log run.log
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >run.seconds
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc run 0
  local item
  for item in Laser Memory Controller Flash 'Tray Out' 'Tray In' 'Spindle Motor'; do
    expect_line run.out "^$item: PASS \([0-9.]+ s\)$"
  done
  expect_lines run.out 7 ': PASS '
  expect_line run.out '^ +Test Complete !$'
  expect_lines run.err 0 '.'
  expect_lines run.trace 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 '
  expect_line run.trace '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12$'
  expect_no_line run.trace 'NOTE'
  # The record: four lines, CR LF, seven PASS.
  expect_lines run.log 4 $'\r$'
  expect_line run.log $'^(PASS ){7}\r$'
  # The firmware saw the same exchange: each request with its packet, each result read back, and
  # the tray closed after the last command.
  expect_lines kd0.firmware.log 7 'CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 DATA 00 0A 00 00 '
  expect_no_line kd0.firmware.log 'HANG|LOST|NOTICE'
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
}
