#!/usr/bin/env bash
# Installs the Debian package as an administrator would, runs both programs from the installed
# paths, checks the command helper's group and capability and bash's completion, purges the
# package and looks for leftovers, and once more with the helper's group there beforehand.
#
#   check_installed.sh DEB
#
# It changes the system it runs on, so it refuses to run anywhere but as root on a throwaway root
# (an overlay, as tests/vm/cases/70-packages.sh makes inside the test machine).
set -euo pipefail

fail() {
  echo "check_installed.sh: $*" >&2
  exit 1
}
(($# == 1)) || fail "usage: check_installed.sh DEB"
deb=$1
[[ $(id -u) -eq 0 ]] || fail "must run as root"
[[ $(stat -f -c %T /) == overlayfs ]] ||
  fail "/ is $(stat -f -c %T /), not a throwaway overlay: this check installs and removes packages"
[[ -f $deb ]] || fail "no package $deb"

tmp=$(mktemp -d)
# expect CODE COMMAND...: runs COMMAND, output to $tmp/out, and insists on its exit code.
expect() {
  local want=$1 got=0
  shift
  "$@" >"$tmp/out" 2>&1 || got=$?
  if [[ $got -ne $want ]]; then
    cat "$tmp/out" >&2
    fail "'$*' ended with $got, expected $want"
  fi
}

# dpkg itself, not apt-get: the same install once the dependencies are there (a missing one fails
# it), without parsing every package list, which takes minutes in an emulated machine.
install() { dpkg --install "$deb"; }
purge() { dpkg --purge zelta; }
export DEBIAN_FRONTEND=noninteractive
dpkg-deb -e "$deb" "$tmp/control"
echo "Installing $(basename "$deb")"

# --- Installed.
if dpkg -s zelta >/dev/null 2>&1; then purge >/dev/null 2>&1; fi
# The helper's group; one that is there before the package must outlive its purge.
group=$(sed -n 's/^group="\(.*\)"$/\1/p' "$tmp/control/postinst")
group_before=""
[[ -n $group ]] && getent group "$group" >/dev/null && group_before=yes
install >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not install"; }
dpkg -L zelta | while read -r path; do [[ -d $path ]] || echo "$path"; done >"$tmp/files"

helper=$(grep '/libexec/' "$tmp/files" | head -n 1 || true)
if [[ -n $helper ]]; then
  getent group "$group" >/dev/null || fail "the group $group was not created"
  [[ $(stat -c '%U:%G %a' "$helper") == "root:$group 750" ]] ||
    fail "$helper is $(stat -c '%U:%G %a' "$helper"), expected root:$group 750"
  getcap "$helper" | grep -q 'cap_sys_rawio=p$' || fail "$helper lacks cap_sys_rawio=p"
  # A group that was there before is adopted aloud: its members gain the helper.
  if [[ -n $group_before ]]; then
    grep -q "the group $group exists already" "$tmp/out" || fail "the install adopted $group silently"
  fi
  echo "  helper $helper: root:$group 750, $(getcap "$helper" | awk '{print $2}')"
else
  echo "  (this build has no command helper: group and capability not checked)"
fi

# Run away from the source tree, with nothing pointing into it. The bounds are generous: the
# machine may be emulated.
(
  cd "$tmp"
  unset ZELTA_SCENARIO_DIR
  export HOME=$tmp ZELTA_VIRTUAL_CLOCK=1 QT_QPA_PLATFORM=offscreen
  expect 0 /usr/bin/zelta-cli --simulate run
  grep -q "Test Complete" "$tmp/out" || { cat "$tmp/out" >&2; fail "zelta-cli --simulate run did not complete"; }
  # A scenario named, not given as a path: found in the installed folder.
  expect 1 /usr/bin/zelta-cli --simulate=failing-item run
  expect 64 /usr/bin/zelta-cli --simulate=no-such-scenario run
  grep -q "/usr/share/zelta/scenarios/no-such-scenario.json; known scenarios: .*tray-jam" "$tmp/out" ||
    { cat "$tmp/out" >&2; fail "zelta-cli does not look in the installed scenario folder"; }

  expect 0 timeout 300 /usr/bin/zelta --version
  grep -qx "1.0.8" "$tmp/out" || fail "zelta --version printed $(cat "$tmp/out")"
  expect 2 timeout 300 /usr/bin/zelta --simulate=no-such-scenario
  grep -q "known scenarios: .*tray-jam" "$tmp/out" || fail "zelta does not list the installed scenarios"
  # The window starts on a named scenario and talks to its drives until it is stopped.
  /usr/bin/zelta --simulate=failing-item --trace "$tmp/window.trace" >"$tmp/window.out" 2>&1 &
  window=$!
  for _ in $(seq 600); do
    grep -q "^CDB 12 " "$tmp/window.trace" 2>/dev/null && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.5
  done
  kill -0 "$window" 2>/dev/null || { cat "$tmp/window.out" >&2; fail "the window ended by itself"; }
  kill "$window"
  wait "$window" 2>/dev/null || true
  grep -q "^CDB 12 " "$tmp/window.trace" || fail "the window sent no INQUIRY: $(cat "$tmp/window.trace")"
)
echo "  both programs run from /usr/bin on installed scenarios"

# Completion as bash would ask for it: the command's own options, and scenarios by name.
complete_line() {
  env -u ZELTA_SCENARIO_DIR bash -c '
    source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/zelta-cli
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"${1//=/ = }"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _zelta_cli zelta-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"' _ "$1"
}
[[ $(complete_line "zelta-cli ") == "list items run history report" ]] || fail "completion of the commands: $(complete_line "zelta-cli ")"
# Each option a word of its own: neighbours share the space between them.
completes_options() {
  local line option
  line=" $(complete_line "zelta-cli $1 --") "
  for option in "${@:2}"; do
    [[ $line == *" $option "* ]] || fail "completion of $1's options: $line"
  done
}
completes_options run --drive --log --operator
completes_options report --csv --html --serial
[[ $(complete_line "zelta-cli --simulate=tr") == "tray-jam" ]] ||
  fail "completion of scenario names: $(complete_line "zelta-cli --simulate=tr")"
echo "  bash completes zelta-cli's commands, options and installed scenarios"

# --- Purged: nothing left.
purge >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not purge"; }
! dpkg -s zelta >/dev/null 2>&1 || fail "zelta is still known to dpkg"
while read -r path; do
  [[ ! -e $path && ! -L $path ]] || fail "$path is left after purge"
done <"$tmp/files"
for dir in /usr/share/zelta /usr/share/doc/zelta /usr/libexec/zelta /var/lib/zelta; do
  [[ ! -e $dir ]] || fail "$dir is left after purge"
done
if [[ -n $group && -z $group_before ]] && getent group "$group" >/dev/null; then
  fail "the group $group is left after purge"
fi
if [[ -n $group_before ]] && ! getent group "$group" >/dev/null; then
  fail "the purge removed the group $group that was there before the package"
fi
echo "  purged: $(wc -l <"$tmp/files") files gone${group:+, group $group ${group_before:+kept as it was there before}${group_before:-removed}}"

# A group of that name made by someone else (say the build chose cdrom) is used, and kept on purge.
if [[ -n $group && -z $group_before ]]; then
  addgroup --quiet --system "$group"
  install >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not install"; }
  [[ $(stat -c %G "$helper") == "$group" ]] || fail "the helper did not get the existing group $group"
  purge >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not purge"; }
  getent group "$group" >/dev/null || fail "the purge removed the group $group that was there before"
  delgroup --quiet --system "$group"
  [[ ! -e /var/lib/zelta ]] || fail "/var/lib/zelta is left after purge"
  echo "  a group $group that was there before is used and kept on purge"
fi
rm -rf "$tmp"
