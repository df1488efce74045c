# An ordinary user in the drives' group, on the kernel drive. Without the command helper the
# kernel's command filter refuses every self-test command (0xE6 needs CAP_SYS_RAWIO) and the advice
# says how to install the helper. With the helper installed as the package installs it, and the
# user in its group, the refused commands go through the helper: seven PASS.

guest() {
  kernel_drive kd0 default 2>>setup.err || return 1
  local cdrom
  cdrom=$(getent group cdrom | cut -d: -f3)
  kd_user "$cdrom" alone "$ZELTA_CLI" --trace alone.trace run
  kd_install_helper || return 1
  kd_user "$cdrom,$kd_helper_gid" helped timeout 300 "$ZELTA_CLI" --trace helped.trace run \
    --log helped.log
  kd_remove_helper
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_line alone.err "^The system refused the drive's self-test commands: they need the capability CAP_SYS_RAWIO, which only the command helper .*/zelta-rawio-helper holds, and it is not installed\. .*sudo setcap cap_sys_rawio\+ep .*/zelta-rawio-helper$"
  expect_line alone.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 '
  expect_no_line alone.out ': PASS '
  expect_no_line kd0.firmware.log 'CDB E6 .*(HANG|LOST)'

  expect_rc helped 0
  expect_lines helped.out 7 ': PASS '
  expect_lines helped.err 0 '.'
  expect_lines helped.trace 7 '^CDB E6 02 .* STATUS 1 SENSE 0/00/00 .* NOTE through the command helper$'
  local sent helped
  sent=$(grep -c '^CDB E6 ' helped.trace)
  helped=$(grep -c '^CDB E6 .* NOTE through the command helper$' helped.trace)
  ((sent >= 14 && sent == helped)) ||
    fail_check "helped.trace: $helped of $sent self-test commands went through the helper"
  expect_lines helped.log 4 $'\r$'
  expect_lines kd0.firmware.log 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
}
