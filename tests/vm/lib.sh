# Helpers for the cases of scripts/vm.sh. A case file (tests/vm/cases/NAME.sh) defines two
# functions: guest, run inside the machine as root in the case's evidence folder, and check, run on
# the host afterwards in the same folder (build/vm/out/NAME).

# ---- In the guest ----

# run NAME COMMAND...: runs the command, keeping NAME.out, NAME.err and NAME.rc.
run() {
  local name=$1
  shift
  "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.rc"
}

# as_user GROUPS NAME COMMAND...: run, as uid 1000 with only the given supplementary groups (a
# comma-separated list of numbers, or "none"), without any capability.
as_user() {
  local groups=$1 name=$2
  shift 2
  local sets=(--clear-groups)
  [[ $groups != none ]] && sets=(--groups "$groups")
  run "$name" setpriv --reuid=1000 --regid=1000 "${sets[@]}" --inh-caps=-all --bounding-set=-all \
    --reset-env "$@"
}

# The optical drives as the kernel sees them: one line "srN H:C:T:L" each.
record_drives() {
  local d
  for d in /sys/class/block/sr*; do
    echo "$(basename "$d") $(basename "$(readlink -f "$d/device")")"
  done >drives.txt
}

# Wine with a prefix in memory whose D: is /dev/sr0, and the Windows programs copied beside it:
# Wine cannot map a program's writable sections from the 9p share.
wine_ready() {
  export WINEPREFIX=/tmp/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  export ZELTA_WIN=/tmp/win
  [[ -d $WINEPREFIX ]] && return 0
  # The prefix's files stay on the share (linked, hundreds of MB); its folders and registry are
  # copied, since Wine writes there.
  cp -as "$ZELTA_REPO/build/vm/wineprefix" "$WINEPREFIX"
  local f
  for f in "$ZELTA_REPO"/build/vm/wineprefix/*.reg; do
    rm -f "$WINEPREFIX/${f##*/}"
    cp "$f" "$WINEPREFIX/"
  done
  rm -f "$WINEPREFIX/wineserver" "$WINEPREFIX/dosdevices/d:" "$WINEPREFIX/dosdevices/d::"
  ln -s /dev/sr0 "$WINEPREFIX/dosdevices/d:"
  ln -s /dev/sr0 "$WINEPREFIX/dosdevices/d::"
  mkdir -p "$ZELTA_WIN"
  cp "$ZELTA_WIN64/src/cli/zelta-cli.exe" "$ZELTA_WIN64/tests/vm/zelta-drive-state.exe" "$ZELTA_WIN/"
  wineserver -p
  wineboot </dev/null >/dev/null 2>&1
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

# The kernel's address of a drive (H:C:T:L from drives.txt) in the list's form, H-C-T-L.
address_of() {
  awk -v d="$1" '$1 == d { gsub(":", "-", $2); print $2 }' drives.txt
}
