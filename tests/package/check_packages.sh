#!/usr/bin/env bash
# Makes the packages (scripts/package.sh) and tries them as a user would, changing nothing on this
# machine outside build/: checks what the Debian package holds (lintian, the desktop entry, the
# metainfo, the icons); installs the Windows installer under Wine in a prefix under build/, runs
# what it installed on the simulated PC and uninstalls it; and has the virtual machine install,
# use and purge the Debian package in a throwaway root (tests/vm/cases/70-packages.sh).
#
#   bash tests/package/check_packages.sh             # all of it
#   bash tests/package/check_packages.sh --no-vm     # without the virtual machine (scripts/test.sh
#                                                    # runs that case in its virtual-machine stage)
#   bash tests/package/check_packages.sh --no-make   # the packages are made already (scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
in_vm=yes
make=yes
for option in "$@"; do
  case $option in
    --no-vm) in_vm="" ;;
    --no-make) make="" ;;
    *) echo "usage: bash tests/package/check_packages.sh [--no-vm] [--no-make]" >&2; exit 64 ;;
  esac
done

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

[[ -z $make ]] || bash scripts/package.sh
bash scripts/deps.sh lintian appstream desktop-file-utils wine64 wine >/dev/null ||
  fail "could not install the checking tools"
# The machine as it was, to be compared at the end (after the tools, which may be installed).
bash tests/package/host_unchanged.sh snapshot build/package-check/host-before

tmp=build/package-check/scratch
rm -rf "$tmp"
mkdir -p "$tmp"
tmp=$repo/$tmp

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

# zelta-cli's guide and the schema of its JSON beside the README.
for doc in README.md cli.md run.schema.json linux.md scenarios.md; do
  [[ -f $tmp/tree/usr/share/doc/zelta/$doc ]] || fail "the package lacks /usr/share/doc/zelta/$doc"
done

# --- The README's install step, as it stands there, into a folder under build/ (DESTDIR) instead
# of /usr/local, and without sudo.
sed -n '/^## Running on a real drive/,/^## /p' README.md | grep -E '^(sudo )?cmake ' |
  sed -e 's/^sudo //' -e 's/ *#.*$//' >"$tmp/install-step"
grep -q -- '--install' "$tmp/install-step" || fail "no install step in the README"
staged=$tmp/readme-install
while IFS= read -r line; do
  DESTDIR=$staged bash -euc "$line" >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; fail "README: '$line' failed"; }
done <"$tmp/install-step"
for program in bin/zelta-cli libexec/zelta/zelta-rawio-helper; do
  [[ -x $staged/usr/local/$program ]] || fail "the README's install step did not install $program"
done

# --- The Windows installer under Wine.
# The installer ships with the 32-bit stub that runs on either width; Wine here runs 64-bit programs
# only, so the check builds the same script around the 64-bit stub, from the same staged programs.
version=$(sed -n 's/^!define ZELTA_VERSION "\(.*\)"$/\1/p' build/win64/zelta-version.nsh)
setup=$tmp/zelta-$version-setup-amd64.exe
makensis -V1 -NOCD "-XTarget amd64-unicode" \
  "-DSTAGE64=build/win64/stage/zelta-$version-win64" \
  "-DSTAGE32=build/win32/stage/zelta-$version-win32" \
  "-DVERSION_FILE=build/win64/zelta-version.nsh" \
  "-DOUTFILE=$setup" packaging/windows/zelta.nsi >"$tmp/out" 2>&1 ||
  { cat "$tmp/out" >&2; fail "makensis failed on the 64-bit stub"; }
echo "Checking the installer under Wine"
# The prefix of the Windows test stage when it is there (setting one up costs half a minute).
export WINEPREFIX="$repo/build/package-wine"
[[ -f $repo/build/win64/wineprefix/system.reg ]] && WINEPREFIX="$repo/build/win64/wineprefix"
# No menu entries or file types for the desktop (winemenubuilder), and a home of its own: Wine
# writes nothing outside build/.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME=$repo/build/package-check/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY ZELTA_SCENARIO_DIR
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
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
# The 64-bit view, which the 64-bit installer writes: `wine` runs the 32-bit reg.exe where 32-bit
# Wine is installed (the Windows stage installs it).
expect 0 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELTA' /v DisplayVersion /reg:64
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
! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELTA' /reg:64 >/dev/null 2>&1 ||
  fail "the uninstaller left its registry entry"
echo "  installed, both programs run on the simulated PC, uninstalled without a trace"

# --- The Debian package installed, used and purged, in the virtual machine.
if [[ -n $in_vm ]]; then
  echo "Installing the Debian package in the virtual machine"
  bash scripts/vm.sh 70-packages
fi

bash tests/package/host_unchanged.sh check build/package-check/host-before
