#!/usr/bin/env bash
# Makes the packages (scripts/package.sh) and tries them as a user would: installs the Debian
# package on this machine, runs both programs from the installed paths away from the source tree,
# checks the command helper's group and capability, purges the package and looks for leftovers;
# then installs the Windows installer under Wine, runs what it installed on the simulated PC and
# uninstalls it. It installs packages (as root, or through sudo): for a test machine or CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

fail() {
  echo "check_packages.sh: $*" >&2
  exit 1
}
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

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
bash scripts/package.sh
bash scripts/deps.sh lintian appstream desktop-file-utils libcap2-bin bash-completion wine64 wine \
  >/dev/null ||
  fail "could not install the checking tools"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 -y -qq)
export DEBIAN_FRONTEND=noninteractive

deb=$(ls build/packages/zelta_*.deb)
echo "Checking $deb"

# --- What is in the package, before installing it.
lintian --tag-display-limit 0 --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 || {
  cat "$tmp/lintian" >&2
  fail "lintian found errors or warnings"
}
grep -v 'root privileges' "$tmp/lintian" | sed 's/^/  lintian: /' || true
dpkg-deb -x "$deb" "$tmp/tree"
dpkg-deb -e "$deb" "$tmp/control"
appstreamcli validate --no-net "$tmp"/tree/usr/share/metainfo/*.metainfo.xml >"$tmp/out" 2>&1 || {
  cat "$tmp/out" >&2
  fail "appstreamcli rejects the metainfo"
}
grep -qE '^(E|W):' "$tmp/out" && { cat "$tmp/out" >&2; fail "appstreamcli warns"; }
desktop-file-validate "$tmp"/tree/usr/share/applications/*.desktop >"$tmp/out" 2>&1 || true
[[ ! -s $tmp/out ]] || { cat "$tmp/out" >&2; fail "desktop-file-validate complains"; }
# One name for the entry, the metainfo and the icons.
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$tmp"/tree/usr/share/metainfo/*.metainfo.xml)
[[ -f $tmp/tree/usr/share/applications/$id.desktop ]] || fail "no desktop entry $id.desktop"
grep -qx "Icon=$id" "$tmp/tree/usr/share/applications/$id.desktop" || fail "the entry's icon is not $id"
for size in scalable 16x16 32x32 48x48 64x64 128x128 256x256; do
  ls "$tmp/tree/usr/share/icons/hicolor/$size/apps/$id".* >/dev/null 2>&1 || fail "no $size icon $id"
done
# Nothing installed names the source or build tree.
if grep -rlaF "$repo" "$tmp/tree" >"$tmp/out"; then
  cat "$tmp/out" >&2
  fail "installed files name the source tree $repo"
fi

# --- Installed.
if dpkg -s zelta >/dev/null 2>&1; then "${apt[@]}" purge zelta >/dev/null 2>&1; fi
# The helper's group; one that is there before the package must outlive its purge.
group=$(sed -n 's/^group="\(.*\)"$/\1/p' "$tmp/control/postinst")
group_before=""
[[ -n $group ]] && getent group "$group" >/dev/null && group_before=yes
"${apt[@]}" install "$repo/$deb" >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not install"; }
dpkg -L zelta | while read -r path; do [[ -d $path ]] || echo "$path"; done >"$tmp/files"

helper=$(grep '/libexec/' "$tmp/files" | head -n 1 || true)
if [[ -n $helper ]]; then
  getent group "$group" >/dev/null || fail "the group $group was not created"
  [[ $(stat -c '%U:%G %a' "$helper") == "root:$group 750" ]] ||
    fail "$helper is $(stat -c '%U:%G %a' "$helper"), expected root:$group 750"
  getcap "$helper" | grep -q 'cap_sys_rawio=ep' || fail "$helper lacks cap_sys_rawio=ep"
  echo "  helper $helper: root:$group 750, $(getcap "$helper" | awk '{print $2}')"
else
  echo "  (this build has no command helper: group and capability not checked)"
fi

# Run away from the source tree, with nothing pointing into it.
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

  expect 0 timeout 20 /usr/bin/zelta --version
  grep -qx "1.0.8" "$tmp/out" || fail "zelta --version printed $(cat "$tmp/out")"
  expect 2 timeout 20 /usr/bin/zelta --simulate=no-such-scenario
  grep -q "known scenarios: .*tray-jam" "$tmp/out" || fail "zelta does not list the installed scenarios"
  # The window starts on a named scenario and talks to its drives until it is stopped.
  expect 124 timeout 8 /usr/bin/zelta --simulate=failing-item --trace "$tmp/window.trace"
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
[[ " $(complete_line "zelta-cli run --") " == *" --drive "*" --log "*" --operator "* ]] ||
  fail "completion of run's options: $(complete_line "zelta-cli run --")"
[[ " $(complete_line "zelta-cli report --") " == *" --csv "*" --html "*" --serial "* ]] ||
  fail "completion of report's options: $(complete_line "zelta-cli report --")"
[[ $(complete_line "zelta-cli --simulate=tr") == "tray-jam" ]] ||
  fail "completion of scenario names: $(complete_line "zelta-cli --simulate=tr")"
echo "  bash completes zelta-cli's commands, options and installed scenarios"

# --- Purged: nothing left.
"${apt[@]}" purge zelta >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not purge"; }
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
  "${sudo[@]}" addgroup --quiet --system "$group"
  "${apt[@]}" install "$repo/$deb" >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not install"; }
  [[ $(stat -c %G "$helper") == "$group" ]] || fail "the helper did not get the existing group $group"
  "${apt[@]}" purge zelta >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "the package does not purge"; }
  getent group "$group" >/dev/null || fail "the purge removed the group $group that was there before"
  "${sudo[@]}" delgroup --quiet --system "$group"
  [[ ! -e /var/lib/zelta ]] || fail "/var/lib/zelta is left after purge"
  echo "  a group $group that was there before is used and kept on purge"
fi

# --- The Windows installer under Wine.
# The installer ships with the 32-bit stub that runs on either width; Wine here runs 64-bit programs
# only, so the check builds the same script around the 64-bit stub, from the same staged programs.
version=$(sed -n 's/^!define ZELTA_VERSION "\(.*\)"$/\1/p' build/package-win64/zelta-version.nsh)
setup=$tmp/zelta-$version-setup-amd64.exe
makensis -V1 -NOCD "-XTarget amd64-unicode" \
  "-DSTAGE64=build/package-win64/stage/zelta-$version-win64" \
  "-DSTAGE32=build/package-win32/stage/zelta-$version-win32" \
  "-DVERSION_FILE=build/package-win64/zelta-version.nsh" \
  "-DOUTFILE=$setup" packaging/windows/zelta.nsi >"$tmp/out" 2>&1 ||
  { cat "$tmp/out" >&2; fail "makensis failed on the 64-bit stub"; }
echo "Checking the installer under Wine"
# The prefix of the Windows test stage when it is there (setting one up costs half a minute).
export WINEPREFIX="$repo/build/package-wine"
[[ -f $repo/build/win64/wineprefix/system.reg ]] && WINEPREFIX="$repo/build/win64/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="${HOME:-$repo/build}"
unset DISPLAY WAYLAND_DISPLAY ZELTA_SCENARIO_DIR
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
boot=()
[[ -f $WINEPREFIX/system.reg ]] || boot=(--init)
wineboot "${boot[@]}" </dev/null >/dev/null 2>&1 || fail "Wine could not start in $WINEPREFIX"
wineserver -w
programs="$WINEPREFIX/drive_c/Program Files/ZELTA"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ZELTA"

expect 0 wine "$setup" /S
wineserver -w
[[ -f $programs/zelta-cli.exe && -f $programs/uninstall.exe && -f $programs/scenarios/tray-jam.json ]] ||
  fail "the installer did not put the programs into $programs"
[[ -f $menu/Uninstall\ ZELTA.lnk ]] || fail "no Start-menu entry in $menu"
expect 0 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELTA' /v DisplayVersion
grep -q "1.0.8" "$tmp/out" || fail "the uninstall entry does not carry the version"
(
  cd "$tmp"
  export ZELTA_VIRTUAL_CLOCK=1
  expect 0 wine 'C:\Program Files\ZELTA\zelta-cli.exe' --simulate run
  grep -q "Test Complete" "$tmp/out" || { cat "$tmp/out" >&2; fail "zelta-cli.exe --simulate run did not complete"; }
  expect 1 wine 'C:\Program Files\ZELTA\zelta-cli.exe' --simulate=failing-item run
  if [[ -f $programs/zelta.exe ]]; then
    [[ -f $menu/ZELTA.lnk ]] || fail "no Start-menu entry for the window"
    expect 0 wine 'C:\Program Files\ZELTA\zelta.exe' --version
    grep -q "^$version" "$tmp/out" || fail "zelta.exe --version printed $(cat "$tmp/out")"
    # Named scenarios come from the folder installed beside it (no screen here: it stops before
    # opening a window).
    expect 2 wine 'C:\Program Files\ZELTA\zelta.exe' --simulate=no-such-scenario
    grep -q "known scenarios: .*tray-jam" "$tmp/out" || fail "zelta.exe does not list the installed scenarios"
    echo "  zelta.exe: its version, and the scenarios installed beside it"
  else
    echo "  (no zelta.exe in this installer: the window is not checked)"
  fi
)
expect 0 wine 'C:\Program Files\ZELTA\uninstall.exe' /S
wineserver -w
[[ ! -e $programs && ! -e $menu ]] || fail "the uninstaller left $programs or $menu"
! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELTA' >/dev/null 2>&1 ||
  fail "the uninstaller left its registry entry"
echo "  installed, both programs run on the simulated PC, uninstalled without a trace"
