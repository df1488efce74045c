# The Windows build under Wine: zelta-cli.exe finds the drive behind the CD-ROM letter D:, which
# Wine serves from /dev/sr1 with SG_IO, identifies it through the pass-through request, and refuses
# it as the window would: the supported model without the self-test feature.

guest() {
  wine_ready
  wine_run list zelta-cli.exe list
  wine_run items zelta-cli.exe items
}

check() {
  expect_rc list 0
  expect_lines list.out 1 '.'
  expect_line list.out '^ ?[0-9]+-0-0-0 D:KALDOR  CD-RW  KD4411R   1\.20 DVD-ROM  $'
  expect_line list.trace '^CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 SENSE 0/00/00 XFER (9[0-6]|[3-8][0-9])$'
  expect_line list.trace '^CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 2 SENSE 2/3A/00 XFER 0$'

  expect_rc items 2
  expect_line items.err '^This drive does not have this feature !$'
  expect_line items.trace '^CDB 46 00 00 00 00 00 00 10 00 00 00 00 DIR in LEN 4096 VIA pt STATUS 1 SENSE 0/00/00 XFER [1-9][0-9]*$'
}
