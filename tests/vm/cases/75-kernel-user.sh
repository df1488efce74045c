# An ordinary user in the drives' group, on kernel drives. Without the command helper the kernel's
# command filter refuses the self-test command (0xE6 needs CAP_SYS_RAWIO; shown with the session's
# self-test step, which a run repeats for every item) and the advice says how to install the
# helper. With the helper installed as the package installs it, and the user in its group,
# run --all over three kernel drives at once (each its own program and LUN): every self-test
# command goes through the helper, and each kernel drive passes all seven items, in about the wall
# time of one drive's run (70-kernel-run's; the check prints both). QEMU's KALDOR drive, of the
# supported model but without the feature, is taken by --all too and says so: nothing of it could
# be tested, so the run ends with 2.

vm_seconds=48

guest() {
  local d
  for d in kd0 kd1 kd2; do
    kernel_drive "$d" default 2>>setup.err || return 1
  done
  # QEMU's drives as udev would set them up on a desktop, so that --all meets its KALDOR drive
  # whichever case ran before in this machine.
  chgrp cdrom /dev/sr0 /dev/sr1
  chmod 660 /dev/sr0 /dev/sr1
  local cdrom
  cdrom=$(getent group cdrom | cut -d: -f3)
  kd_user "$cdrom" alone "$ZELTA_DRIVE_STATE" --trace alone.trace "$(kd_index kd0)" self-test
  kd_install_helper || return 1
  local start
  start=$(date +%s.%N)
  kd_user "$cdrom,$kd_helper_gid" all timeout 300 "$ZELTA_CLI" --trace all.trace run --all \
    --log all.log
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >all.seconds
  kd_remove_helper
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc alone 0
  expect_line alone.out '^self-test: request false status 0 sense 0/00/00$'
  expect_line alone.err "^The system refused the drive's self-test commands: they need the capability CAP_SYS_RAWIO, which only the command helper .*/zelta-rawio-helper holds, and it is not installed\. .*sudo setcap cap_sys_rawio=p .*/zelta-rawio-helper$"
  expect_line alone.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 .* ERROR errno=1 NOTE helper unavailable: .* is not installed$'

  expect_rc all 2
  expect_lines all.out 21 ': PASS '
  expect_lines all.out 0 ': FAIL '
  expect_lines all.err 1 '.'
  expect_lines all.err 1 '^[0-9]+-[0-9]+-[0-9]+-[0-9]+ .*E: This drive does not have this feature !$'
  local d index sent helped drives=0
  for d in kd0 kd1 kd2; do
    expect_lines $d.firmware.log 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
  done
  # Each kernel drive got its own seven requests, all through the helper.
  for index in $(sed -n 's/^DRIVE \([0-9]*\) CDB E6 02 .*/\1/p' all.trace | sort -u); do
    drives=$((drives + 1))
    sent=$(grep -c "^DRIVE $index CDB E6 02 .* STATUS 1 .* NOTE through the command helper$" all.trace)
    ((sent == 7)) || fail_check "all.trace: drive $index got $sent requests through the helper, not 7"
  done
  ((drives == 3)) || fail_check "all.trace: self-test requests went to $drives drives, not 3"
  sent=$(grep -c 'CDB E6 ' all.trace)
  helped=$(grep -c 'CDB E6 .* NOTE through the command helper$' all.trace)
  ((sent == helped)) || fail_check "all.trace: $helped of $sent self-test commands went through the helper"
  # One record per drive, four lines each.
  local logs
  logs=$(ls all-drive*.log 2>/dev/null | wc -l)
  ((logs == 3)) || fail_check "all-drive*.log: $logs records, not 3"
  echo "  run --all over three kernel drives: $(cat all.seconds) s; one drive's run (70-kernel-run):" \
    "$(cat "$ZELTA_VM_OUT/70-kernel-run/run.seconds" 2>/dev/null || echo '(not run)') s" >&2
}
