# An abort: Laser's result request hangs, the device's command time-out is long (60 s), and the
# initiator side resets the LUN (as the SCSI error handling does). The kernel tells the firmware's
# program, which lets the command go; the run gets the kernel's outcome, goes on and ends.

guest() {
  kernel_drive kd0 kernel-hang 60 2>>setup.err || return 1
  timeout 120 "$ZELTA_CLI" --trace run.trace run --log run.log >run.out 2>run.err &
  local runner=$! tries=0
  until grep -q ' HANG ' kd0.firmware.log || ((tries++ > 300)); do sleep 0.1; done
  sleep 1
  run reset "$ZELTA_KERNEL_DRIVE" reset "/dev/$(kd_sg kd0)"
  wait "$runner"
  echo $? >run.rc
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc reset 0
  expect_rc run 1
  expect_line run.out '^Laser: FAIL '
  expect_line run.out '^Controller: PASS '
  expect_line kd0.firmware.log 'CMD [0-9]+ CDB E6 03 .* HANG '
  expect_line kd0.firmware.log 'NOTICE lun-reset ids [0-9]+: names the command in hand'
  expect_line kd0.firmware.log "RELEASE [0-9]+ after the kernel's notice"
  expect_no_line kd0.firmware.log "after the device's cmd_time_out"
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
}
