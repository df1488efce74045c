# Both device models are found: the ATAPI drive on IDE as D: and the SCSI CD-ROM on virtio-scsi as
# E:, each with the address the kernel gives it, the identification the device reports and the
# class derived from its capabilities page.

vm_seconds=1

guest() {
  record_drives
  run list "$ZELTA_CLI" --trace list.trace list
}

check() {
  expect_rc list 0
  local d e
  d=$(address_of sr0)
  e=$(address_of sr1)
  [[ -n $d && -n $e ]] || fail_check "drives.txt: the kernel did not show sr0 and sr1"
  expect_lines list.out 2 '.'
  expect_line list.out "^ ?$d D:QEMU    QEMU DVD-ROM     [^ ]+ DVD-ROM   no serial number$"
  expect_line list.out "^ ?$e E:KALDOR  CD-RW  KD4411R   1\.20 DVD-ROM   no serial number$"
  # Each drive answered its INQUIRY and its capabilities page over SG_IO; the empty SCSI drive
  # answered TEST UNIT READY with its real sense, MEDIUM NOT PRESENT.
  expect_lines list.trace 2 '^CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 SENSE 0/00/00 XFER (9[0-6]|[3-8][0-9])$'
  expect_line list.trace '^CDB 5A 00 2A 00 00 00 00 00 2A 00 00 00 DIR in LEN 42 VIA pt STATUS 1 SENSE 0/00/00 XFER '
  expect_line list.trace '^CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 2 SENSE 2/3A/00 XFER 0$'
}
