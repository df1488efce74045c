# run --all over three kernel drives at once, each its own program and LUN, by a user in the
# helper's group: every drive's self-test commands go through the command helper and every kernel
# drive passes all seven items, in about the wall time of one drive's run
# (71-kernel-run's; both are shown). QEMU's KALDOR drive is
# of the supported model too, without the feature: its run is refused, which makes the exit code 2.

guest() {
  local d
  for d in kd0 kd1 kd2; do
    kernel_drive "$d" default 2>>setup.err || return 1
  done
  local cdrom
  cdrom=$(getent group cdrom | cut -d: -f3)
  kd_install_helper || return 1
  local start
  start=$(date +%s.%N)
  kd_user "$cdrom,$kd_helper_gid" all timeout 300 "$ZELTA_CLI" --trace all.trace run --all
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >all.seconds
  kd_remove_helper
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_rc all 2
  expect_lines all.out 21 ': PASS '
  expect_lines all.out 0 ': FAIL '
  expect_lines all.err 1 'This drive does not have this feature !$'
  local d index sent helped
  for d in kd0 kd1 kd2; do
    expect_lines $d.firmware.log 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
  done
  # Each kernel drive got its own seven requests through the helper.
  local drives=0
  for index in $(sed -n 's/^DRIVE \([0-9]*\) CDB E6 02 .*/\1/p' all.trace | sort -u); do
    drives=$((drives + 1))
    sent=$(grep -c "^DRIVE $index CDB E6 02 .* STATUS 1 .* NOTE through the command helper$" all.trace)
    ((sent == 7)) || fail_check "all.trace: drive $index got $sent requests through the helper, not 7"
  done
  ((drives == 3)) || fail_check "all.trace: self-test requests went to $drives drives, not 3"
  sent=$(grep -c 'CDB E6 ' all.trace)
  helped=$(grep -c 'CDB E6 .* NOTE through the command helper$' all.trace)
  ((sent == helped)) || fail_check "all.trace: $helped of $sent self-test commands went through the helper"
  local one all
  all=$(cat all.seconds)
  one=$(cat ../71-kernel-run/run.seconds 2>/dev/null || echo)
  echo "  run --all over three kernel drives: $all s; run of one (71-kernel-run): ${one:-not run} s" >&2
}
