# The Windows build under Wine: zelta-cli.exe finds the drives behind the CD-ROM letters D: and E:,
# which Wine serves with SG_IO from /dev/sr1 (QEMU's SCSI drive) and from a kernel drive (our
# firmware behind the kernel's SCSI target), identifies them through the pass-through request,
# and refuses D: as the window would: the supported model without the self-test feature. On E:
# a whole run through Wine's pass-through and the kernel: seven PASS, every self-test request with
# its 12-byte packet, the record. Wine starts once per boot, here; the kernel drive is set up
# before it, since Wine learns its drives when it starts.

vm_seconds=60

guest() {
  kernel_drive kd0 kernel-quick 2>>setup.err || return 1
  wine_ready "/dev/$(kd_sr kd0)"
  wine_run list zelta-cli.exe list
  wine_run items zelta-cli.exe items --drive "$(wine_index D)"
  local here=$PWD start
  start=$(date +%s.%N)
  wine_run run zelta-cli.exe run --drive "$(wine_index E)" --log "Z:${here//\//\\}\\run.log"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >run.seconds
  kernel_drives_stop
}

# wine_index LETTER: the drive's index in zelta-cli.exe's list (list.out).
wine_index() {
  grep -n "^ *[0-9-]* $1:" list.out | cut -d: -f1 | awk '{ print $1 - 1 }'
}

check() {
  expect_setup || return 0
  expect_rc list 0
  expect_lines list.out 2 '.'
  expect_line list.out '^ ?[0-9]+-0-0-0 D:KALDOR  CD-RW  KD4411R   1\.20 DVD-ROM   no serial number$'
  expect_line list.out '^ ?[0-9]+-[0-9]+-[0-9]+-0 E:KALDOR  CD-RW  KD4411R   1\.20 CD-RW     K44R[0-9]{8}$'
  expect_lines list.trace 2 '^CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 SENSE 0/00/00 XFER (9[0-6]|[3-8][0-9])$'
  expect_line list.trace '^CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 2 SENSE 2/3A/00 XFER 0$'

  expect_rc items 2
  expect_line items.err '^This drive does not have this feature !$'
  expect_line items.trace '^CDB 46 00 00 00 00 00 00 10 00 00 00 00 DIR in LEN 4096 VIA pt STATUS 1 SENSE 0/00/00 XFER [1-9][0-9]*$'

  expect_rc run 0
  local item
  for item in Laser Memory Controller Flash 'Tray Out' 'Tray In' 'Spindle Motor'; do
    expect_line run.out "^$item: PASS \([0-9.]+ s\)$"
  done
  expect_lines run.out 7 ': PASS '
  expect_lines run.trace 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12 DATA 00 0A 00 00 '
  expect_lines run.trace 7 '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12$'
  expect_lines run.log 4 $'\r$'
  expect_line run.log $'^(PASS ){7}\r$'
  # The firmware got the same seven requests with their packets, through the kernel.
  expect_lines kd0.firmware.log 7 'CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 DATA 00 0A 00 00 .* STATUS 0 SENSE 0/00/00 '
  [[ $(grep ' CMD ' kd0.firmware.log | tail -1) == *'TRAY closed' ]] ||
    fail_check "kd0.firmware.log: the tray is not closed after the last command"
  echo "  zelta-cli.exe run on the kernel drive under Wine: $(cat run.seconds) s" >&2
}
