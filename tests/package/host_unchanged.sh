#!/usr/bin/env bash
# Checks that a test run left this machine as it found it: our package neither installed nor
# removed, no group or package architecture added or removed, nothing under /usr changed.
#
#   bash tests/package/host_unchanged.sh snapshot DIR   # before: the state, kept in DIR
#   bash tests/package/host_unchanged.sh check DIR      # after: fails on any difference
#
# The run may install build dependencies with apt-get; when dpkg's log shows that it did, the
# groups, dpkg's architectures (wine32:i386 needs i386) and /usr may change with them, and only
# what belongs to our package is held against it.
# ZELTA_HOST_ROOT points the check at another tree (its own test).
set -euo pipefail

root=${ZELTA_HOST_ROOT:-}
package=zelta
group=zelta
dpkg_log=$root/var/log/dpkg.log
status=$root/var/lib/dpkg/status
architectures=$root/var/lib/dpkg/arch

fail() {
  echo "host_unchanged.sh: $*" >&2
  exit 1
}
(($# == 2)) || fail "usage: host_unchanged.sh snapshot|check DIR"
dir=$2

groups_of() { cut -d: -f1 "$root/etc/group" | sort; }
sum_of() { if [[ -r $1 ]]; then sha256sum <"$1" | cut -d' ' -f1; else echo none; fi; }

case $1 in
  snapshot)
    rm -rf "$dir"
    mkdir -p "$dir"
    stat -c %s "$dpkg_log" >"$dir/dpkg-log-size" 2>/dev/null || echo 0 >"$dir/dpkg-log-size"
    sum_of "$status" >"$dir/status-sum"
    groups_of >"$dir/groups"
    sum_of "$root/etc/group" >"$dir/group-sum"
    sum_of "$architectures" >"$dir/arch-sum"
    # File times have a resolution of a tick: the marker is made a moment before the run starts.
    touch "$dir/marker"
    sleep 0.05
    ;;
  check)
    [[ -f $dir/marker ]] || fail "no snapshot in $dir"
    problems=()

    # What dpkg did since: new lines of its log (all of it when it was rotated meanwhile).
    size=$(cat "$dir/dpkg-log-size")
    now=$(stat -c %s "$dpkg_log" 2>/dev/null || echo 0)
    ((now >= size)) || size=0
    tail -c +"$((size + 1))" "$dpkg_log" 2>/dev/null >"$dir/dpkg-log-new" || true
    if grep -E " (install|upgrade|remove|purge|configure|trigproc|status [a-z-]+) $package(:[a-z0-9]+)? " \
      "$dir/dpkg-log-new" >"$dir/ours"; then
      problems+=("dpkg's log shows our package $package installed or removed:$(printf '\n    %s' "$(head -5 "$dir/ours")")")
    fi
    dpkg_busy=""
    grep -q ' status installed \| status not-installed ' "$dir/dpkg-log-new" && dpkg_busy=yes
    if [[ -z $dpkg_busy && $(sum_of "$status") != "$(cat "$dir/status-sum")" ]]; then
      problems+=("the package database $status changed without a line in dpkg's log")
    fi

    groups_of >"$dir/groups-after"
    changed_groups=$(comm -3 "$dir/groups" "$dir/groups-after" | sed 's/^\t/added /; t; s/^/removed /' |
      tr '\n' ' ')
    if [[ -n $changed_groups ]]; then
      # Build dependencies may bring system groups of their own; ours is never theirs.
      if [[ -z $dpkg_busy ]] || comm -3 "$dir/groups" "$dir/groups-after" | tr -d '\t' | grep -qx "$group"; then
        problems+=("groups changed: $changed_groups")
      fi
    elif [[ -z $dpkg_busy && $(sum_of "$root/etc/group") != "$(cat "$dir/group-sum")" ]]; then
      problems+=("$root/etc/group changed")
    fi

    if [[ -z $dpkg_busy && $(sum_of "$architectures") != "$(cat "$dir/arch-sum")" ]]; then
      problems+=("dpkg's architectures changed ($architectures) without a package installed")
    fi

    # Anything made, changed or removed under /usr has a newer change time (dpkg keeps the
    # packaged modification times, not the change times).
    find "$root/usr" -xdev -cnewer "$dir/marker" -print 2>/dev/null | sort >"$dir/usr-changed" || true
    if [[ -s $dir/usr-changed ]]; then
      if [[ -z $dpkg_busy ]]; then
        problems+=("$(wc -l <"$dir/usr-changed") paths under $root/usr changed:$(printf '\n    %s' "$(head -5 "$dir/usr-changed")")")
      elif grep -E "/(zelta|zelta-cli|zelta-rawio-helper|org\.zelta\.[A-Za-z.]+)$" "$dir/usr-changed" >"$dir/ours"; then
        problems+=("our files under $root/usr changed:$(printf '\n    %s' "$(head -5 "$dir/ours")")")
      fi
    fi

    if ((${#problems[@]} > 0)); then
      printf 'host_unchanged.sh: %s\n' "${problems[@]}" >&2
      fail "this machine was changed by the test run"
    fi
    if [[ -n $dpkg_busy ]]; then
      echo "host unchanged: apt-get installed build dependencies meanwhile; our package, its group and its files under /usr were not touched"
    else
      echo "host unchanged: no package installed or removed, no group added or removed, nothing under /usr changed"
    fi
    ;;
  *) fail "usage: host_unchanged.sh snapshot|check DIR" ;;
esac
