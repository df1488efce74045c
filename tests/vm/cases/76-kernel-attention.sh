# ZELTA's whole run on kernel drives that hold the run's ISO image, while the kernel polls their
# media as a desktop has it do (udisks turns the polling on for optical drives), on three drives
# at once that tell a unit attention in the three ways the firmware knows: as SCSI and MMC drives
# do, with the self-test's own tray moves raising none; the same, but with the disc that Tray In
# brings back counting as a medium change; and to TEST UNIT READY alone. Each drive's seven lamps
# are what its firmware answered, and each failure names the answer it met: here, Spindle Motor
# on the second drive, whose request met the unit attention (6/28/00) the returned disc raised.

ka_drives=(standard self-test tur)

guest() {
  local name extra
  for name in "${ka_drives[@]}"; do
    case $name in
      standard) extra='' ;;
      self-test) extra=', "selfTestAttention": true' ;;
      tur) extra=', "unitAttention": "test-unit-ready", "selfTestAttention": true' ;;
    esac
    cat >"$name.json" <<JSON
{"drives": [{"letter": "E", "model": "kd4411r", "disc": "$ZELTA_REPO/build/vm/disc.iso",
  "testSeconds": 0.1, "spinUpSeconds": 0.3$extra}]}
JSON
    kernel_drive "$name" "$PWD/$name.json" 2>>setup.err || return 1
    echo 500 >"/sys/block/$(kd_sr "$name")/events_poll_msecs"
  done
  run run timeout 300 "$ZELTA_CLI" --trace run.trace run --all
  kernel_drives_stop
}

# The verdict the firmware's own log gives for each test: "TEST PASS" or "TEST FAIL SENSE", from
# the request with its packet and the result read after it.
ka_verdicts() {
  awk '
    / CDB E6 02 / {
      for (i = 1; i <= NF; i++) if ($i == "DATA") start = i
      test = -1
      for (t = 0; t < 7; t++) if ($(start + 5 + t) == "01") test = t
      for (i = 1; i <= NF; i++) if ($i == "SENSE") sense = $(i + 1)
      if (sense != "0/00/00") { print test, "FAIL", sense; test = -1 }
      next
    }
    / CDB E6 03 / && test >= 0 {
      for (i = 1; i <= NF; i++) if ($i == "IN") result = $(i + 5 + test)
      for (i = 1; i <= NF; i++) if ($i == "SENSE") sense = $(i + 1)
      print test, (sense == "0/00/00" && result == "01") ? "PASS" : "FAIL", sense
      test = -1
    }' "$1"
}

check() {
  expect_setup || return 0
  expect_rc run 1
  local name address test verdict sense item line
  local items=(Laser Memory Controller Flash 'Tray In' 'Tray Out' 'Spindle Motor')
  for name in "${ka_drives[@]}"; do
    address=$(kd_address "$name")
    # Seven verdicts, one for each test, as the firmware told them.
    expect_lines <(ka_verdicts "$name.firmware.log") 7 '^[0-6] (PASS|FAIL) '
    while read -r test verdict sense; do
      item=${items[$test]}
      line=$(grep -E "^ ?$address [A-Z]: $item: (PASS|FAIL) " run.out)
      [[ $line == *": $item: $verdict ("* ]] || fail_check "$name: $item: the firmware says $verdict, the run: '$line'"
      if [[ $sense == 6/28/00 ]]; then
        [[ $line == *'): The drive reported a unit attention instead of the result: not ready to ready change, medium may have changed (sense 6/28/00).' ]] ||
          fail_check "$name: $item: the reason does not name the unit attention: '$line'"
      fi
    done < <(ka_verdicts "$name.firmware.log")
    # The kernel polled the media all through the run.
    (($(grep -c 'CDB 4A 01 00 00 10 ' "$name.firmware.log") > 20)) ||
      fail_check "$name.firmware.log: the kernel hardly polled the media"
  done
  # The standard drive and the one that tells TEST UNIT READY alone pass; the second drive's
  # Spindle Motor meets the unit attention of the disc Tray In brought back, and only that.
  expect_lines run.out 20 ': PASS \('
  expect_lines run.out 1 ': FAIL \('
  expect_line run.out "^ ?$(kd_address self-test) [A-Z]: Spindle Motor: FAIL \("
  expect_line self-test.firmware.log 'CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 DATA 00 0A 00 00 00 00 00 00 00 00 01 00 STATUS 2 SENSE 6/28/00 '
}
