# Faults through usb-storage, each on a USB drive of its own (tests/vm/scenarios/usb-*.json):
# - late: the drive never answers Laser's result request and its bridge waits; a run with a
#   command time-out of 8 s (--command-timeout): the SCSI layer gives up on the command,
#   usb-storage takes its transfer back (an unlink) and resets the port, which this bridge meets
#   as a new configuration and answers by resetting the drive; the run ends as timed-out, and its
#   tray load meets the reset's unit attention.
# Then four runs at once:
# - refuse, stall: bridges that refuse the drive maker's commands, one failing them with its own
#   sense, one stalling their data phase first: every item fails, its reason naming the bridge,
#   and the drive never hears of 0xE6.
# - hang: the drive never answers Laser's result request; the bridge stalls after 3 s until
#   usb-storage resets it: Laser fails as not carried out, the drive's reset reaches Memory's
#   request as a unit attention, Controller passes.
# - unplug: the drive refuses Laser's request with a hardware error (4/40/81), which usb-storage
#   fetches with its REQUEST SENSE and the kernel passes on; the cable is pulled out when Memory's
#   request arrives: Memory and Controller fail as the system's errors of a device that is gone;
#   the run ends, nothing hangs.
# Every run ends with its record and its history line.

vm_seconds=51

guest() {
  # The history is the guest's, shared by the cases of its boot: this case's lines are the last.
  local history=$HOME/.local/state/zelta/history.jsonl
  local before
  before=$(cat "$history" 2>/dev/null | wc -l)
  local name port=0
  for name in late refuse stall hang unplug; do
    local scenario=usb-$name
    [[ $name == late ]] && scenario=usb-hang
    [[ $name == hang ]] && scenario=usb-hang-stall
    usb_drive $name $scenario $port 2>>setup.err || return 1
    port=$((port + 1))
  done
  run late timeout 120 "$ZELTA_CLI" --command-timeout 8 --trace late.trace run \
    --drive "$(kd_index late)" --log late.log
  rm -f drives-list.txt  # the reset may have given the drive a new place
  local pids=() index
  for name in refuse stall hang unplug; do
    index=$(kd_index $name)
    run $name timeout 120 "$ZELTA_CLI" --trace $name.trace run --drive "$index" --log $name.log &
    pids+=($!)
  done
  wait "${pids[@]}"
  dmesg >dmesg.txt
  tail -n +$((before + 1)) "$history" >history.jsonl 2>/dev/null
  kernel_drives_stop
}

tray_loaded() {
  [[ $(grep ' CMD ' "$1.firmware.log" | tail -1) == *'TRAY closed' ]] ||
    fail_check "$1.firmware.log: the tray is not closed after the last command"
}

check() {
  expect_setup || return 0
  expect_rc late 1
  expect_line late.err 'did not answer within 8 s \(--command-timeout\): its run ended\.$'
  expect_line late.trace '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 ERROR host=0x03,driver=0x00$'
  expect_line late.trace '^CDB 1B 00 00 00 03 00 00 00 00 00 00 00 DIR none LEN 0 VIA pt STATUS 2 SENSE 6/29/00 '
  expect_line late.firmware.log 'CMD [0-9]+ CDB E6 03 .* HANG '
  expect_line late.firmware.log 'USB UNLINK [0-9]+: taken back'
  expect_line late.firmware.log 'USB RESET configured, the command in hand abandoned'
  expect_line late.firmware.log 'DRIVE reset by the bridge'
  expect_line dmesg.txt 'usb 1-1: reset high-speed USB device number [0-9]+ using vhci_hcd'

  local name item
  for name in refuse stall; do
    expect_rc $name 1
    for item in Laser Memory Controller; do
      expect_line $name.out "^$item: FAIL \([0-9.]+ s\): The USB bridge did not pass the drive's self-test command \(sense 5/20/00\)\. Connect the drive to an IDE or SATA port\.$"
    done
    expect_lines $name.trace 3 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 2 SENSE 5/20/00 XFER 0 DATA 00 0A 00 00 '
    expect_no_line $name.trace '^CDB E6 03 '
    expect_lines $name.firmware.log 3 'USB REFUSED E6 02 by the bridge: sense 5/20/00'
    expect_no_line $name.firmware.log 'CMD [0-9]+ CDB E6 '
    expect_lines $name.log 4 $'\r$'
    expect_line $name.log $'^(FAIL ){3}(N/A  ){4}\r$'
    tray_loaded $name
  done
  # The one takes the request's packet and drops it; the other stalls it.
  expect_no_line refuse.firmware.log 'CLEAR HALT bulk-out'
  expect_lines stall.firmware.log 3 'CLEAR HALT bulk-out'

  expect_rc hang 1
  expect_line hang.out '^Laser: FAIL \([0-9.]+ s\): The result could not be read\. The system could not carry the command out \(error host=0x07,driver=0x00\)\.$'
  expect_line hang.out '^Memory: FAIL \([0-9.]+ s\): The drive reported a unit attention instead of the result: power on, reset, or bus device reset occurred \(sense 6/29/00\)\.$'
  expect_line hang.out '^Controller: PASS '
  expect_line hang.firmware.log 'USB STALL bulk-in: the drive has not answered for 3'
  expect_line hang.firmware.log 'USB RESET configured, the command in hand abandoned'
  expect_line hang.firmware.log 'DRIVE reset by the bridge'
  expect_line hang.trace '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 0 SENSE 0/00/00 XFER 0 ERROR host=0x07'
  expect_lines hang.log 4 $'\r$'
  tray_loaded hang

  expect_rc unplug 1
  expect_line unplug.out '^Laser: FAIL \([0-9.]+ s\): The drive reported diagnostic failure on component 81 \(sense 4/40/81\)\.$'
  expect_line unplug.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 2 SENSE 4/40/81 XFER 0 '
  expect_line unplug.firmware.log 'CDB 03 00 00 00 12 00 .* IN 70 00 04 00 00 00 00 0A 00 00 00 00 40 81 '
  expect_line unplug.out '^Memory: FAIL \([0-9.]+ s\): The system could not carry the command out \(error host=0x07,driver=0x00\)\.$'
  expect_line unplug.out '^Controller: FAIL \([0-9.]+ s\): The system could not carry the command out \(error errno=19\)\.$'
  expect_line unplug.firmware.log 'USB UNPLUGGED at a command E6 02'
  expect_line unplug.firmware.log 'detached: unplugged by the bridge.s script'
  expect_line dmesg.txt 'usb 1-5: USB disconnect'
  expect_lines unplug.log 4 $'\r$'

  # Each run's history line, its items' reasons with their kinds.
  expect_lines history.jsonl 5 '"formatVersion"'
  expect_lines history.jsonl 1 '"ended":"timed-out"'
  expect_lines history.jsonl 2 '"kind":"bridge-refused"'
}
