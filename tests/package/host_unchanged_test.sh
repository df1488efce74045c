#!/usr/bin/env bash
# host_unchanged.sh on a small made-up machine: each way a test run could change it is caught, and
# a run that only installed build dependencies passes. Its scratch folder goes into $1 (the build
# folder) when given.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/host_unchanged.sh
mkdir -p "${1:-${TMPDIR:-/tmp}}"
work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/host-unchanged-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

machine() {
  rm -rf "$work/root" "$work/snap"
  mkdir -p "$work/root"/{var/log,var/lib/dpkg,etc,usr/bin,usr/share/doc}
  printf '2026-01-01 10:00:00 status installed bash:amd64 5.2\n' >"$work/root/var/log/dpkg.log"
  printf 'Package: bash\nStatus: install ok installed\n' >"$work/root/var/lib/dpkg/status"
  printf 'root:x:0:\ncdrom:x:24:\n' >"$work/root/etc/group"
  echo tool >"$work/root/usr/bin/tool"
  ZELTA_HOST_ROOT=$work/root bash "$check" snapshot "$work/snap" >/dev/null
}
log() { printf '2026-01-01 10:05:00 %s\n' "$@" >>"$work/root/var/log/dpkg.log"; }

# expect pass|fail NAME: runs the check on the machine as the case left it.
expect() {
  local got=pass
  ZELTA_HOST_ROOT=$work/root bash "$check" check "$work/snap" >"$work/out" 2>&1 || got=fail
  if [[ $got != "$1" ]]; then
    echo "FAILED: $2: the check said $got, expected $1" >&2
    sed 's/^/  /' "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $2"
  fi
}

machine
expect pass "nothing changed"

machine
log "install zelta:amd64 <none> 1.0.8-1" "status installed zelta:amd64 1.0.8-1"
expect fail "our package installed"

machine
log "remove zelta:amd64 1.0.8-1 <none>" "status not-installed zelta:amd64 <none>"
expect fail "our package removed"

machine
echo 'zelta:x:998:' >>"$work/root/etc/group"
expect fail "a group added without dpkg"

machine
sed -i '/^cdrom:/d' "$work/root/etc/group"
expect fail "a group removed without dpkg"

machine
echo changed >>"$work/root/usr/bin/tool"
expect fail "a file under /usr changed without dpkg"

machine
echo 'Package: zelta' >>"$work/root/var/lib/dpkg/status"
expect fail "the package database changed without dpkg's log"

machine
log "install qemu:amd64 <none> 7.2" "status installed qemu:amd64 7.2"
echo 'kvm:x:997:' >>"$work/root/etc/group"
echo 'Package: qemu' >>"$work/root/var/lib/dpkg/status"
echo qemu >"$work/root/usr/bin/qemu"
expect pass "a build dependency installed, with its group and files"

machine
echo i386 >"$work/root/var/lib/dpkg/arch"
expect fail "an architecture added without dpkg installing anything"

machine
echo i386 >"$work/root/var/lib/dpkg/arch"
log "install wine32:i386 <none> 8.0" "status installed wine32:i386 8.0"
expect pass "an architecture added for a build dependency"

machine
log "install qemu:amd64 <none> 7.2" "status installed qemu:amd64 7.2"
echo 'zelta:x:998:' >>"$work/root/etc/group"
expect fail "our group added while a build dependency was installed"

machine
log "install qemu:amd64 <none> 7.2" "status installed qemu:amd64 7.2"
echo helper >"$work/root/usr/bin/zelta-cli"
expect fail "our program under /usr while a build dependency was installed"

((failures == 0))
