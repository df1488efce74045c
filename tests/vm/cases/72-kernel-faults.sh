# Faults through the kernel, three kernel drives at once, each run by a zelta-cli of its own:
# - sense: the firmware refuses Memory's request with a hardware error (4/40/81); the kernel passes
#   status and sense on unchanged: Memory fails, Laser and Controller pass, exit code 1.
# - hang: the firmware never answers Laser's result request; the device's command time-out (3 s)
#   passes and the kernel ends the command itself (2/08/00, logical unit communication failure):
#   Laser fails, the run goes on and ends.
# - abort: the same hang with a long command time-out (60 s), ended by a LUN reset from the
#   initiator's side (the reset the SCSI error handling sends). The kernel notifies the firmware's
#   program, which lets the command go. The loopback fabric hands the aborted command back without
#   an error or residue, so the program reads a result packet the drive never sent (zeros): Laser
#   fails. The reset's unit attention (6/29/03) reaches Memory's request: Memory fails too.
# Every run ends with the tray loaded, and nothing hangs.
# - late: before those runs, on a fourth drive that lets the same command hang (device time-out
#   60 s), one result request with a time-out of 8 s of our own: the kernel gives up on it itself
#   (the SCSI midlayer's time-out, its abort reaching the firmware's program as a notice), and
#   our pass-through reports the command as not carried out, with the host status DID_TIME_OUT,
#   never as an answer.

vm_seconds=40

guest() {
  kernel_drive sense kernel-sense 2>>setup.err || return 1
  kernel_drive hang kernel-hang 3 2>>setup.err || return 1
  kernel_drive abort kernel-hang 60 2>>setup.err || return 1
  kernel_drive late kernel-hang 60 2>>setup.err || return 1
  run late "$ZELTA_DRIVE_STATE" "$(kd_index late)" result-within:8
  local name index pids=()
  for name in sense hang abort; do
    index=$(kd_index $name)
    run $name timeout 120 "$ZELTA_CLI" --trace $name.trace run --drive "$index" --log $name.log &
    pids+=($!)
  done
  local tries=0
  until grep -q ' HANG ' abort.firmware.log || ((tries++ > 600)); do sleep 0.1; done
  sleep 1
  run reset "$ZELTA_KERNEL_DRIVE" reset "/dev/$(kd_sg abort)"
  wait "${pids[@]}"
  kernel_drives_stop
}

tray_closed() {
  [[ $(grep ' CMD ' "$1.firmware.log" | tail -1) == *'TRAY closed' ]] ||
    fail_check "$1.firmware.log: the tray is not closed after the last command"
}

check() {
  expect_setup || return 0
  expect_rc sense 1
  expect_line sense.out '^Laser: PASS '
  expect_line sense.out '^Memory: FAIL '
  expect_line sense.out '^Controller: PASS '
  expect_line sense.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 2 SENSE 4/40/81 XFER 0 DATA 00 0A 00 00 00 01 '
  expect_line sense.firmware.log 'CDB E6 02 .* DATA 00 0A 00 00 00 01 00 00 00 00 00 00 STATUS 2 SENSE 4/40/81 '
  expect_lines sense.log 4 $'\r$'
  tray_closed sense

  expect_rc hang 1
  expect_line hang.out '^Laser: FAIL '
  expect_line hang.out '^Memory: PASS '
  expect_line hang.out '^Controller: PASS '
  expect_line hang.firmware.log 'CMD [0-9]+ CDB E6 03 .* HANG '
  expect_line hang.firmware.log "RELEASE [0-9]+ after the device's cmd_time_out"
  # The program got the kernel's own outcome, NOT READY, LOGICAL UNIT COMMUNICATION FAILURE, not
  # the answer with which the firmware's program freed the command's place in the ring afterwards
  # (B/00/06).
  expect_line hang.trace '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 2 SENSE 2/08/00 XFER 0$'
  expect_no_line hang.trace 'SENSE B/00/06'
  tray_closed hang

  expect_rc late 0
  expect_line late.out '^result-within: failed error host=0x03,driver=0x00$'
  expect_line late.firmware.log 'CMD [0-9]+ CDB E6 03 .* HANG '
  expect_line late.firmware.log 'NOTICE abort-task ids [0-9]+: names the command in hand'
  expect_line late.firmware.log "RELEASE [0-9]+ after the kernel's notice"

  expect_rc reset 0
  expect_rc abort 1
  expect_line abort.out '^Laser: FAIL '
  expect_line abort.out '^Memory: FAIL '
  expect_line abort.out '^Controller: PASS '
  expect_line abort.firmware.log 'CMD [0-9]+ CDB E6 03 .* HANG '
  expect_line abort.firmware.log 'NOTICE lun-reset ids [0-9]+: names the command in hand'
  expect_line abort.firmware.log "RELEASE [0-9]+ after the kernel's notice"
  expect_no_line abort.firmware.log "after the device's cmd_time_out"
  expect_line abort.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 2 SENSE 6/29/03 XFER 0 DATA 00 0A 00 00 00 01 '
  expect_no_line abort.trace 'SENSE B/00/06'
  tray_closed abort
}
