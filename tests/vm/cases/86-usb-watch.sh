# run --watch (as root) on a USB drive that comes and goes as USB devices do: the watch starts
# with its cable out; plugged in, usb-storage binds it (a new SCSI host each time) and the watch
# tests it (Memory and Controller, to keep the case short), with its record; unplugged, it is
# forgotten; plugged in again, it arrives again (on a SCSI host of its own, the lowest number
# free) and is tested again, and unplugged in the middle of that run, which ends as interrupted.
# SIGINT then ends the watch.

vm_seconds=30

guest() {
  usb_drive ud0 kernel-quick 0 2>>setup.err || return 1
  usb_drive_unplug ud0 2>>setup.err || return 1
  "$ZELTA_CLI" --trace watch.trace run --watch --items Memory,Controller --json \
    --log 'watch-{drive}.log' >watch.out 2>watch.err &
  local pid=$!
  wait_lines watch.err 1 '^Watching for drives' 30
  wait_lines watch.err 1 'does not have this feature' 30

  usb_drive_plug ud0 2>>setup.err
  kd_address ud0 >first.address
  wait_lines watch.err 1 "^$(cat first.address) [A-Z]: Done: the drive may be taken out\.$" 60
  usb_drive_unplug ud0 2>>setup.err
  sleep 2
  cp watch.err watch-while-out.err

  usb_drive_plug ud0 2>>setup.err
  kd_address ud0 >second.address
  # The second run's Memory has its verdict: the run is under way.
  wait_lines watch.err 2 " [A-Z]: Memory: PASS " 60
  usb_drive_unplug ud0 2>>setup.err
  wait_lines watch.err 1 " [A-Z]: The drive was taken out: its run ended as interrupted\.$" 60
  sleep 1
  end_watch "$pid"
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local first second
  first=$(cat first.address)
  second=$(cat second.address)
  [[ -n $first && -n $second ]] || fail_check "the drive was not bound both times it was plugged in"
  expect_rc watch 2
  expect_line watch.err '^The watch ended\.$'
  expect_line watch.err "^$first [A-Z]: arrived: KALDOR  CD-RW  KD4411R *$"
  expect_line watch.err "^$second [A-Z]: arrived: KALDOR  CD-RW  KD4411R *$"
  expect_lines watch.err 3 ' arrived: '
  expect_lines watch.err 2 "^($first|$second) [A-Z]: Memory: PASS "
  expect_lines watch.err 1 "^$first [A-Z]: Controller: PASS "
  expect_lines watch-while-out.err 2 ' arrived: '
  expect_no_line watch.err ': FAIL '
  expect_lines watch.err 1 "^$second [A-Z]: The drive was taken out: its run ended as interrupted\.$"
  expect_lines watch.out 1 '"ended": "completed"'
  expect_lines watch.out 1 '"ended": "interrupted"'
  expect_lines watch.out 1 '"removed": true'
  expect_line "watch-$first.log" $'^N/A  (PASS ){2}(N/A  ){4}\r$'
  expect_lines ud0.firmware.log 2 'attached again on USB port 0'
}
