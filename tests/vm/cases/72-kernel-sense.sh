# A sense answer through the kernel: the firmware refuses Memory's self-test request with a
# hardware error (4/40/81). The kernel passes status and sense on unchanged; Memory fails, the
# other items pass, the run ends with exit code 1 and the tray loaded.

guest() {
  kernel_drive kd0 kernel-sense 2>>setup.err || return 1
  run run timeout 120 "$ZELTA_CLI" --trace run.trace run --log run.log
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc run 1
  expect_line run.out '^Laser: PASS '
  expect_line run.out '^Memory: FAIL '
  expect_line run.out '^Controller: PASS '
  expect_line run.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 2 SENSE 4/40/81 XFER 0 '
  expect_line kd0.firmware.log 'CDB E6 02 .* DATA 00 0A 00 00 00 01 00 00 00 00 00 00 STATUS 2 SENSE 4/40/81 '
  expect_lines run.log 4 $'\r$'
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
}
