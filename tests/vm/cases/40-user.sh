# An ordinary user. Without the drives' group the devices do not open: no drive, and the advice
# names the devices and the group. With the group the drives are found and identified, and the
# self-test command is the one thing the kernel's filter refuses (EPERM without CAP_SYS_RAWIO),
# reported with its advice; root sends the same command to the drive, which rejects the opcode.

vm_seconds=3

guest() {
  # As udev would set them up on a desktop.
  chgrp cdrom /dev/sr0 /dev/sr1
  chmod 660 /dev/sr0 /dev/sr1
  chmod 777 .  # the user writes its outputs and traces here
  local cdrom
  cdrom=$(getent group cdrom | cut -d: -f3)
  as_user none denied "$ZELTA_CLI" --trace denied.trace list
  as_user "$cdrom" list "$ZELTA_CLI" --trace list.trace list
  as_user "$cdrom" items "$ZELTA_CLI" --trace items.trace items
  as_user "$cdrom" state "$ZELTA_DRIVE_STATE" --trace state.trace 1 ready tray self-test
  run root-state "$ZELTA_DRIVE_STATE" --trace root-state.trace 1 self-test
}

check() {
  expect_rc denied 2
  expect_line denied.err '^No Drive Detected!'
  expect_line denied.err '^/dev/sr0 and /dev/sr1 are not accessible: add yourself to the group cdrom \(sudo usermod -aG cdrom \$USER\) and log in again$'
  expect_lines denied.trace 0 '.'

  expect_rc list 0
  expect_line list.out ' D:QEMU    QEMU DVD-ROM     [^ ]+ DVD-ROM   no serial number$'
  expect_line list.out ' E:KALDOR  CD-RW  KD4411R   1\.20 DVD-ROM   no serial number$'
  expect_lines list.err 0 '.'

  expect_rc items 2
  expect_line items.err '^This drive does not have this feature !$'
  expect_lines items.err 1 '.'

  expect_rc state 0
  expect_line state.out '^ready: in-time true status 2 sense 2/3A/00$'
  expect_line state.out '^tray: closed status 1 sense 0/00/00$'
  expect_line state.out '^self-test: request false status 0 sense 0/00/00$'
  # No command helper is installed in this machine: the advice says how to install it.
  expect_line state.err "^The system refused the drive's self-test commands: they need the capability CAP_SYS_RAWIO, which only the command helper .*/zelta-rawio-helper holds, and it is not installed\. .*sudo setcap cap_sys_rawio=p .*/zelta-rawio-helper$"
  expect_line state.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 '
  expect_no_line state.trace '^CDB E6 03 '

  # As root the command reaches the drive, which does not know it: ILLEGAL REQUEST.
  expect_rc root-state 0
  expect_line root-state.out '^self-test: request false status 2 sense 5/20/00$'
  expect_lines root-state.err 0 '.'
}
