# The window's Start on a drive behind a USB bridge: the Qt window (offscreen; the test program
# zelta-window-run) starts up on this machine's drives, the USB drive is selected in its list, the
# log file is chosen through the window's own handler, and Start is clicked: the run behind
# cmdStartTestClick goes through the Linux backend, sr, usb-storage and the virtual host
# controller to our bridge and firmware. Seven green Pass lamps, the closing box, and the record.

guest() {
  usb_drive ud0 kernel-quick 0 2>>setup.err || return 1
  local start
  start=$(date +%s.%N)
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$ZELTA_SCRATCH run window timeout 300 \
    "$ZELTA_REPO/build/dev/tests/vm/zelta-window-run" --trace window.trace \
    --drive "$(kd_index ud0)" --log "$PWD/window.log"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >window.seconds
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  local ud n
  ud=$(kd_address ud0)
  expect_rc window 0
  n=$(sed -n 's/^selected: //p' window.out)
  expect_line window.out "^drive $n: +$ud [A-Z]:KALDOR  CD-RW  KD4411R "
  for n in 0 1 2 3 4 5 6; do
    expect_line window.out "^item $n .*: pass green fail grey$"
  done
  expect_lines window.out 1 '^box '
  expect_line window.out '^box information: +Test Complete ! +$'
  expect_line window.out '^status: Ready !$'
  expect_line window.log $'^(PASS ){7}\r$'
  expect_lines window.trace 7 '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12$'
  expect_lines ud0.firmware.log 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
  echo "  the window's run on the USB drive: $(cat window.seconds) s with start-up" >&2
}
