# The SCSI CD-ROM carries the supported identification but no self-test feature: after a walk over
# the device's real feature list, items and run refuse with the window's message and exit code 2.

vm_seconds=1

guest() {
  run items "$ZELTA_CLI" --trace items.trace items
  run run "$ZELTA_CLI" --trace run.trace run
}

check() {
  local walk='^CDB 46 00 00 00 00 00 00 10 00 00 00 00 DIR in LEN 4096 VIA pt STATUS 1 SENSE 0/00/00 XFER [1-9][0-9]*$'
  local name
  for name in items run; do
    expect_rc $name 2
    expect_line $name.err '^This drive does not have this feature !$'
    expect_line $name.trace "$walk"
    # Refused before the tray or the self-test command was touched.
    expect_no_line $name.trace '^CDB (1B|E6) '
  done
  expect_lines items.out 0 '.'
}
