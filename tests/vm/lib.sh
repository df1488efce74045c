# Helpers for the cases of scripts/vm.sh. A case file (tests/vm/cases/NAME.sh) defines two
# functions: guest, run inside the machine as root in the case's evidence folder, and check, run on
# the host afterwards in the same folder (build/vm/out/NAME). It may say how long it usually takes
# in the guest (vm_seconds=N, else 30), by which scripts/vm.sh shares the cases out among its
# machines, and that it looks at what all cases of one machine did (vm_every_machine=yes), so that
# it runs in each machine, after the others.

# ---- In the guest ----

# run NAME COMMAND...: runs the command, keeping NAME.out, NAME.err and NAME.rc.
run() {
  local name=$1
  shift
  "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.rc"
  echo "$(date +%T.%N) $name: exit $(cat "$name.rc")"
}

# as_user GROUPS NAME COMMAND...: run, as uid 1000 with only the given supplementary groups (a
# comma-separated list of numbers, or "none"), in a plain environment. Like a login session, the
# user holds no capability but keeps the bounding set, so a program with file capabilities (copied
# to /tmp and given them with setcap) gets them.
as_user() {
  local groups=$1 name=$2
  shift 2
  local sets=(--clear-groups)
  [[ $groups != none ]] && sets=(--groups "$groups")
  run "$name" setpriv --reuid=1000 --regid=1000 "${sets[@]}" --inh-caps=-all \
    env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 "$@"
}

# The optical drives as the kernel sees them: one line "srN H:C:T:L" each.
record_drives() {
  local d
  for d in /sys/class/block/sr*; do
    echo "$(basename "$d") $(basename "$(readlink -f "$d/device")")"
  done >drives.txt
}

# Wine with a prefix in memory whose D: is /dev/sr1 (the SCSI drive) and whose WNASPI32 lists every
# /dev/sgN at its kernel address, and the Windows programs copied beside it: Wine cannot map a
# program's writable sections from the 9p share. Started once per boot: wine_ready E_DEVICE, in
# the first case that calls it, also makes E: a CD-ROM letter served from E_DEVICE (a kernel
# drive set up before Wine starts, since Wine learns its drives once).
wine_ready() {
  local e_device=${1:-}
  export WINEPREFIX=$ZELTA_SCRATCH/wineprefix WINEDEBUG=-all
  # No desktop and no menu entries: console programs need neither, and each costs seconds here.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,explorer.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  export ZELTA_WIN=$ZELTA_SCRATCH/win
  [[ -d $WINEPREFIX ]] && return 0
  # Registry and drive letters are copied, since Wine writes there; C: stays on the share, read
  # only (hundreds of MB that our programs only read), but for the users' folders, which programs
  # write to (AppData, Temp).
  local source=$ZELTA_REPO/build/vm/wineprefix sg hctl entry
  mkdir -p "$WINEPREFIX/drive_c"
  cp "$source"/*.reg "$source/.update-timestamp" "$WINEPREFIX/"
  cp -a "$source/dosdevices" "$WINEPREFIX/"
  for entry in "$source"/drive_c/*; do
    [[ $(basename "$entry") == users ]] || ln -s "$entry" "$WINEPREFIX/drive_c/"
  done
  cp -a "$source/drive_c/users" "$WINEPREFIX/drive_c/"
  rm -f "$WINEPREFIX/dosdevices/d:" "$WINEPREFIX/dosdevices/d::"
  ln -s /dev/sr1 "$WINEPREFIX/dosdevices/d:"
  ln -s /dev/sr1 "$WINEPREFIX/dosdevices/d::"
  if [[ -n $e_device ]]; then
    ln -s "$e_device" "$WINEPREFIX/dosdevices/e:"
    ln -s "$e_device" "$WINEPREFIX/dosdevices/e::"
    sed -i '/^"d:"="cdrom"$/a "e:"="cdrom"' "$WINEPREFIX/system.reg"
    grep -q '^"e:"="cdrom"$' "$WINEPREFIX/system.reg" || echo "wine: E: is not a CD-ROM letter"
  fi
  # Wine's WNASPI32 counts its host adapters under HARDWARE\DEVICEMAP\Scsi, a volatile key that
  # only the registry file can fill, before the server starts.
  for sg in /sys/class/scsi_generic/sg*; do
    IFS=: read -r -a hctl <<<"$(basename "$(readlink -f "$sg/device")")"
    printf '\n[Hardware\\\\Devicemap\\\\Scsi\\\\Scsi Port %d\\\\Scsi Bus %d\\\\Target Id %d\\\\Logical Unit Id %d] %d\n"UnixDeviceName"="/dev/%s"\n' \
      "${hctl[0]}" "${hctl[1]}" "${hctl[2]}" "${hctl[3]}" "$(date +%s)" "$(basename "$sg")"
  done >>"$WINEPREFIX/system.reg"
  mkdir -p "$ZELTA_WIN"
  cp "$ZELTA_WIN64/src/views/cli/zelta-cli.exe" "$ZELTA_WIN64/tests/vm/zelta-drive-state.exe" "$ZELTA_WIN/"
  echo "$(date +%T.%N) wine: prefix ready"
  wineserver -p
  wineboot </dev/null >/dev/null 2>&1
  echo "$(date +%T.%N) wine: started"
}

# wine_run NAME PROGRAM ARGS...: run with a Windows program from the copies in memory; a trace
# written to NAME.trace in the evidence folder.
wine_run() {
  local name=$1 program=$2 here=$PWD
  shift 2
  (cd "$ZELTA_WIN" && run "$here/$name" wine "$program" --trace "Z:${here//\//\\}\\$name.trace" "$@")
  # Windows programs end their text lines with CR LF; the checks compare the lines.
  sed -i 's/\r$//' "$name.out" "$name.err" "$name.trace"
}

# window_run DRIVE: the Qt window's Start on the drive DRIVE of kernel-drives.txt (the test
# program zelta-window-run, offscreen), its log window.log, its trace window.trace, its time in
# window.seconds.
window_run() {
  local start
  start=$(date +%s.%N)
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$ZELTA_SCRATCH run window timeout 300 \
    "$ZELTA_REPO/build/dev/tests/vm/zelta-window-run" --trace window.trace \
    --drive "$(kd_index "$1")" --log "$PWD/window.log"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >window.seconds
}

# ---- On the host ----

vm_failures=0
fail_check() {
  echo "  $*" >&2
  vm_failures=$((vm_failures + 1))
}

# expect_rc NAME CODE
expect_rc() {
  local got
  got=$(cat "$1.rc" 2>/dev/null || echo missing)
  [[ $got == "$2" ]] || fail_check "$1: exit code $got, expected $2 ($(head -c 300 "$1.err" 2>/dev/null))"
}

# expect_line FILE REGEX: some line of FILE matches the extended regular expression.
expect_line() {
  grep -qE -- "$2" "$1" 2>/dev/null || fail_check "$1: no line matches /$2/"
}

# expect_no_line FILE REGEX
expect_no_line() {
  ! grep -qE -- "$2" "$1" 2>/dev/null || fail_check "$1: a line matches /$2/: $(grep -m1 -E -- "$2" "$1")"
}

# expect_lines FILE COUNT REGEX: exactly COUNT lines match.
expect_lines() {
  local got
  got=$(grep -cE -- "$3" "$1" 2>/dev/null)
  [[ $got == "$2" ]] || fail_check "$1: $got lines match /$3/, expected $2"
}

# expect_window_run DRIVE: the window's run on DRIVE as window_run left it: the drive selected in
# the list, seven green Pass lamps and no red one, the closing box alone, Ready !, the record, and
# the run's commands through the real pass-through to the drive's firmware.
expect_window_run() {
  local address n
  address=$(kd_address "$1")
  expect_rc window 0
  n=$(sed -n 's/^selected: //p' window.out)
  expect_line window.out "^drive $n: +$address [A-Z]:KALDOR  CD-RW  KD4411R "
  expect_line window.out '^save log: ticked$'
  expect_line window.out '^start: enabled$'
  for n in 0 1 2 3 4 5 6; do
    expect_line window.out "^item $n .*: pass green fail grey$"
  done
  expect_lines window.out 1 '^box '
  expect_line window.out '^box information: +Test Complete ! +$'
  expect_line window.out '^status: Ready !$'
  expect_lines window.log 4 $'\r$'
  expect_line window.log $'^(PASS ){7}\r$'
  expect_lines window.trace 7 '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12 DATA 00 0A 00 00 '
  expect_lines window.trace 7 '^CDB E6 03 00 00 00 00 00 00 00 00 00 00 DIR in LEN 12 VIA pt STATUS 1 SENSE 0/00/00 XFER 12$'
  expect_lines "$1.firmware.log" 7 'CDB E6 02 .* STATUS 0 SENSE 0/00/00 '
  [[ $(grep ' CMD ' "$1.firmware.log" | tail -1) == *'TRAY closed' ]] ||
    fail_check "$1.firmware.log: the tray is not closed after the last command"
}

# The kernel's address of a drive (H:C:T:L from drives.txt) in the list's form, H-C-T-L.
address_of() {
  awk -v d="$1" '$1 == d { gsub(":", "-", $2); print $2 }' drives.txt
}

# tray_moves DEVICE STATE...: the tray positions (open, closed) this case moves the device's tray
# to, in order, for 90-tray-events to compare with what QEMU reported.
tray_moves() {
  local device=$1 state
  shift
  for state in "$@"; do echo "$device $state"; done >>tray-moves.txt
}

# The tray positions QEMU reported for a device (its -device id), in order.
tray_events() {
  grep -h '"DEVICE_TRAY_MOVED"' "$ZELTA_VM_DIR/qmp-events.log" | grep "\"id\": \"$1\"" |
    sed -n 's/.*"tray-open": \(true\|false\).*/\1/p' | sed 's/true/open/; s/false/closed/'
}

# ---- Watches ----
# wait_lines FILE COUNT REGEX SECONDS: until COUNT lines of FILE match; status 1 when time is up.
wait_lines() {
  local tries=0 limit=$(($4 * 10))
  until (($(grep -cE -- "$3" "$1" 2>/dev/null) >= $2)); do
    ((tries++ < limit)) || {
      echo "$(date +%T.%N) waited $4 s for $2 lines /$3/ in $1"
      return 1
    }
    sleep 0.1
  done
}

# end_watch PID: Ctrl-C for a watch, as an operator ends it; killed (and said in watch.err) when
# it is still there 30 s later. Its exit code goes to watch.rc.
end_watch() {
  local pid=$1 tries=0
  kill -INT "$pid"
  while kill -0 "$pid" 2>/dev/null && ((tries++ < 300)); do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the watch did not end on SIGINT" >>watch.err
    kill -KILL "$pid"
  fi
  wait "$pid"
  echo $? >watch.rc
}

# ---- Kernel drives ----
# shellcheck source=tests/vm/kernel_drive.sh
source "${BASH_SOURCE[0]%/*}/kernel_drive.sh"
# shellcheck source=tests/vm/usb_drive.sh
source "${BASH_SOURCE[0]%/*}/usb_drive.sh"

# expect_setup: the case's kernel drives came up (kernel_drive's complaint, if any, is in setup.err).
# A case's check starts with it and stops when it fails: nothing else can be right then.
expect_setup() {
  [[ ! -s setup.err ]] && return 0
  fail_check "$(head -1 setup.err)"
  return 1
}
