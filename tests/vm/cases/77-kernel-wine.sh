# The Windows build under Wine on a kernel drive: E: is served from its /dev/srN by Wine's own
# pass-through (SG_IO), and zelta-cli.exe runs the whole self-test through it, as root: seven PASS.

guest() {
  kernel_drive kd0 default 2>>setup.err || return 1
  wine_ready
  local sr
  sr=$(kd_sr kd0)
  ln -sfn "/dev/$sr" "$WINEPREFIX/dosdevices/e:"
  ln -sfn "/dev/$sr" "$WINEPREFIX/dosdevices/e::"
  wine reg add 'HKLM\Software\Wine\Drives' /v e: /d cdrom /f </dev/null >/dev/null 2>&1
  wine_run run zelta-cli.exe run
  rm -f "$WINEPREFIX/dosdevices/e:" "$WINEPREFIX/dosdevices/e::"
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc run 0
  expect_lines run.out 7 ': PASS '
  expect_lines run.trace 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 '
  expect_lines kd0.firmware.log 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
}
