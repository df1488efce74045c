# The Windows pass-through's drive-state operations against a real device: D: is the empty SCSI
# drive, which Wine drives with SG_IO on /dev/sr1; its tray goes out and in. Asked for ASPI, the
# session loads Wine's WNASPI32, which reports its host adapters but carries out no command (Wine
# no longer implements SendASPI32Command), so discovery falls back to pass-through, as it must on
# the NT family when ASPI finds fewer drives than there are CD-ROM letters.

vm_seconds=7

guest() {
  wine_ready
  wine_run pt zelta-drive-state.exe 0 unit-attention ready absent tray eject tray load tray
  tray_moves kaldor open closed
  wine_run aspi zelta-drive-state.exe --aspi 0 ready absent
}

check() {
  expect_rc pt 0
  diff <(sed 1d pt.out) - >&2 <<'OUT' || fail_check "pt.out: not the expected steps"
unit-attention: cleared status 2 sense 2/3A/00
ready: in-time true status 2 sense 2/3A/00
absent: true status 2 sense 2/3A/00
tray: closed status 1 sense 0/00/00
eject: done true status 1 sense 0/00/00
tray: open status 1 sense 0/00/00
load: done true status 1 sense 0/00/00
tray: closed status 1 sense 0/00/00
OUT
  expect_line pt.trace '^CDB 1B 00 00 00 02 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 SENSE 0/00/00 XFER 0$'
  expect_line pt.trace '^CDB 1B 00 00 00 03 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 1 SENSE 0/00/00 XFER 0$'

  expect_rc aspi 0
  expect_line aspi.out '^drive 0: KALDOR  CD-RW  KD4411R   via pt at '
  expect_line aspi.out '^absent: true status 2 sense 2/3A/00$'
  expect_no_line aspi.trace 'VIA aspi'
}
