# Readiness, sense and the tray from the real device models, through the session's drive-state
# operations: the empty SCSI drive answers MEDIUM NOT PRESENT; the IDE drive holds the ISO image,
# is ready, and its tray goes out and in on our commands (90-tray-events checks that the device
# model saw it move).

vm_seconds=1

guest() {
  run empty "$ZELTA_DRIVE_STATE" --trace empty.trace 1 unit-attention ready absent tray
  run disc "$ZELTA_DRIVE_STATE" --trace disc.trace 0 unit-attention ready absent tray \
    eject tray load tray ready absent
  tray_moves atapi open closed
}

check() {
  expect_rc empty 0
  expect_line empty.out '^drive 1: KALDOR  CD-RW  KD4411R   via pt at '
  expect_line empty.out '^ready: in-time true status 2 sense 2/3A/00$'
  expect_line empty.out '^absent: true status 2 sense 2/3A/00$'
  expect_line empty.out '^tray: closed status 1 sense 0/00/00$'

  expect_rc disc 0
  expect_lines disc.out 1 '^drive 0: QEMU    QEMU DVD-ROM     via pt at '
  diff <(sed 1d disc.out) - >&2 <<'OUT' || fail_check "disc.out: not the expected steps"
unit-attention: cleared status 1 sense 0/00/00
ready: in-time true status 1 sense 0/00/00
absent: false status 1 sense 0/00/00
tray: closed status 1 sense 0/00/00
eject: done true status 1 sense 0/00/00
tray: open status 1 sense 0/00/00
load: done true status 1 sense 0/00/00
tray: closed status 1 sense 0/00/00
ready: in-time true status 1 sense 0/00/00
absent: false status 1 sense 0/00/00
OUT
  expect_line disc.trace '^CDB 1B 00 00 00 02 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 SENSE 0/00/00 XFER 0$'
  expect_line disc.trace '^CDB 1B 00 00 00 03 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 SENSE 0/00/00 XFER 0$'
  expect_line disc.trace '^CDB 4A 01 00 00 10 00 00 00 08 00 00 00 DIR in LEN 8 VIA pt STATUS 1 SENSE 0/00/00 XFER 8$'
}
