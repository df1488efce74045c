# A bench on a real kernel: run --watch (as root) waits with no kernel drive in; QEMU's KALDOR
# drive, there from the start, is looked at and refused for want of the feature. A kernel drive is
# put in (its LUN linked: the kernel binds sr and sg and sends its uevents): the watch tests it,
# seven PASS and its record. Taken out, it is forgotten and not tested again; put back, it is
# tested again, and taken out in the middle of that run, which ends as interrupted ("removed":
# true, no record). Ctrl-C then ends the watch: no run is in progress, the exit code is the worst
# of the runs'. The drive's tests and spin-up are short (kernel-quick) to keep the case short.

vm_seconds=51

guest() {
  # Set up, then taken out before the watch starts: the watch begins with no kernel drive.
  kernel_drive kd0 kernel-quick 2>>setup.err || return 1
  kernel_drive_unplug kd0 2>>setup.err || return 1
  local kd
  kd=$(kd_address kd0)
  "$ZELTA_CLI" --trace watch.trace run --watch --json --log 'watch-{drive}.log' \
    >watch.out 2>watch.err &
  local pid=$!
  echo "$pid" >watch.pid
  wait_lines watch.err 1 '^Watching for drives' 30
  # QEMU's drive had its turn before the kernel drive comes.
  wait_lines watch.err 1 'does not have this feature' 30

  kernel_drive_plug kd0 2>>setup.err
  wait_lines watch.err 1 "^$kd [A-Z]: Done: the drive may be taken out\.$" 150
  sleep 1
  kernel_drive_unplug kd0 2>>setup.err
  # Longer than the watch takes to notice (a quarter of a second, or half a second by sysfs).
  sleep 2
  cp watch.err watch-before-return.err

  kernel_drive_plug kd0 2>>setup.err
  wait_lines watch.err 2 "^$kd [A-Z]: arrived: " 30
  # The second run's Laser has its verdict: the run is well under way.
  wait_lines watch.err 2 "^$kd [A-Z]: Laser: PASS " 60
  kernel_drive_unplug kd0 2>>setup.err
  wait_lines watch.err 1 "^$kd [A-Z]: The drive was taken out: its run ended as interrupted\.$" 60
  sleep 1

  end_watch "$pid"
  echo "$(date +%T.%N) watch: exit $(cat watch.rc)"
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local kd item
  kd=$(kd_address kd0)
  expect_rc watch 2
  expect_line watch.err '^Watching for drives; Ctrl-C ends the watch\.$'
  expect_line watch.err '^The watch ended\.$'
  # The kernel drive arrived twice, once per time it was put in, and nothing else arrived.
  expect_lines watch.err 2 "^$kd [A-Z]: arrived: KALDOR  CD-RW  KD4411R *$"
  expect_lines watch.err 3 ' arrived: '
  # Its first run: seven PASS, done.
  for item in Laser Memory Controller Flash 'Tray Out' 'Tray In' 'Spindle Motor'; do
    expect_line watch.err "^$kd [A-Z]: $item: PASS \([0-9.]+ s\)$"
  done
  expect_lines watch.err 1 "^$kd [A-Z]: Done: the drive may be taken out\.$"
  # Taken out after it: forgotten, not tested again while out.
  expect_lines watch-before-return.err 1 "^$kd [A-Z]: arrived: "
  expect_no_line watch.err ': FAIL '
  # The second run: interrupted when the drive left, with no verdict on the item under way.
  expect_lines watch.err 1 "^$kd [A-Z]: The drive was taken out: its run ended as interrupted\.$"

  # The JSON: QEMU's drive refused, one completed run with seven passes, one interrupted run of
  # a removed drive.
  expect_lines watch.out 3 '"ended": '
  expect_lines watch.out 1 '"ended": "completed"'
  expect_lines watch.out 1 '"ended": "interrupted"'
  expect_lines watch.out 1 '"removed": true'
  # One record, the first run's: four lines, seven PASS.
  local logs
  logs=$(ls watch-*.log 2>/dev/null | wc -l)
  ((logs == 1)) || fail_check "watch-*.log: $logs records, not 1"
  expect_line "watch-$kd.log" $'^(PASS ){7}\r$'

  # Both runs went through the kernel to the firmware: seven requests, then the second run's
  # first ones; after the drive was taken out its commands failed as a removed device's do.
  local sent
  sent=$(grep -cE '^DRIVE [0-9]+(-[0-9]+){3} CDB E6 02 .* STATUS 1 SENSE 0/00/00 XFER 12 DATA 00 0A 00 00 ' watch.trace)
  ((sent >= 8)) || fail_check "watch.trace: $sent self-test requests answered, not 7 and the second run's"
  expect_line watch.trace 'ERROR errno=(6|19)$'
  expect_no_line kd0.firmware.log 'HANG|LOST'
}
