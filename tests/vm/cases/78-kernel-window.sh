# The window's Start on a real kernel: the Qt window (offscreen, no one at the screen; the test
# program zelta-window-run) starts up on this machine's drives, its list gets the kernel drive
# selected, the log file is chosen through the window's own handler, and Start is clicked: the run
# behind cmdStartTestClick goes through the Linux backend and the kernel to our firmware. Seven
# green Pass lamps, no red one, the window's closing box, and the record. The drive's tests and
# spin-up are short (kernel-quick).

vm_seconds=44

guest() {
  kernel_drive kd0 kernel-quick 2>>setup.err || return 1
  record_drives
  local start
  start=$(date +%s.%N)
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$ZELTA_SCRATCH run window timeout 300 \
    "$ZELTA_REPO/build/dev/tests/vm/zelta-window-run" --trace window.trace \
    --drive "$(kd_index kd0)" --log "$PWD/window.log"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >window.seconds
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local kd n
  kd=$(kd_address kd0)
  expect_rc window 0
  # The window's list holds the kernel drive, and it is the one selected.
  expect_lines window.out 3 '^drive [0-9]+: '
  n=$(sed -n 's/^selected: //p' window.out)
  expect_line window.out "^drive $n: +$kd [A-Z]:KALDOR  CD-RW  KD4411R "
  expect_line window.out '^save log: ticked$'
  expect_line window.out '^start: enabled$'
  for n in 0 1 2 3 4 5 6; do
    expect_line window.out "^item $n .*: pass green fail grey$"
  done
  expect_lines window.out 1 '^box '
  expect_line window.out '^box information: +Test Complete ! +$'
  expect_line window.out '^status: Ready !$'
  expect_lines window.log 4 $'\r$'
  expect_line window.log $'^(PASS ){7}\r$'
  # The run's commands went to the kernel drive, through the real pass-through.
  expect_lines window.trace 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12 DATA 00 0A 00 00 '
  expect_lines window.trace 7 '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12$'
  expect_lines kd0.firmware.log 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
  echo "  the window's run on the kernel drive: $(cat window.seconds) s with start-up" >&2
}
