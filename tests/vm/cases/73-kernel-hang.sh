# A firmware that never answers one command: Laser's result request hangs past the device's command
# time-out (3 s), and the kernel ends the command itself. The program gets the kernel's outcome
# instead of an answer from the drive, the run goes on and ends, Laser fails, and nothing hangs.

guest() {
  kernel_drive kd0 kernel-hang 3 2>>setup.err || return 1
  run run timeout 120 "$ZELTA_CLI" --trace run.trace run --log run.log
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc run 1
  expect_line run.out '^Laser: FAIL '
  expect_line run.out '^Memory: PASS '
  expect_line run.out '^Controller: PASS '
  expect_line kd0.firmware.log 'CMD [0-9]+ CDB E6 03 .* HANG '
  expect_line kd0.firmware.log "RELEASE [0-9]+ after the device's cmd_time_out"
  expect_line run.trace '^CDB E6 03 '
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
}
