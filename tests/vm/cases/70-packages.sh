# The Debian package installed, used and purged as an administrator would
# (tests/package/check_installed.sh), in a throwaway root: the host's tree, read-only, under a
# layer in this machine's memory. dpkg, the helper's group and its file capability are real there,
# and vanish with the machine; the host's package database, groups and /usr never see them.
# scripts/vm.sh makes the package (on the host) before booting.

vm_seconds=24

guest() {
  local deb layer=/mnt root=/mnt/root
  deb=$(ls "$ZELTA_REPO"/build/packages/zelta_*.deb 2>/dev/null | head -n 1)
  [[ -n $deb ]] || { echo "no package in $ZELTA_REPO/build/packages" >&2; return 1; }
  echo "$deb" >deb.txt

  mount -t tmpfs -o mode=0755 tmpfs "$layer"
  mkdir -p "$layer/upper" "$layer/work" "$root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$root" ||
    return 1
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mkdir -p "$root/dev/pts"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  mount -t tmpfs tmpfs "$root/tmp"
  mount -t tmpfs tmpfs "$root/run"
  stat -f -c %T "$root" >root-type.txt
  # Where QEMU may not read the host's shadow files (an ordinary user), the layer gets ones made
  # from the readable lists, as groupadd and dpkg need them.
  local f
  for f in shadow:passwd gshadow:group; do
    if ! cat "$root/etc/${f%%:*}" >/dev/null 2>&1; then
      rm -f "$root/etc/${f%%:*}"
      awk -F: '{ print $1 ":!::" }' "$root/etc/${f#*:}" >"$root/etc/${f%%:*}"
      echo "made /etc/${f%%:*}"
    fi
  done
  # The manual-page index would be rebuilt from every page on the share: minutes when emulated.
  rm -f "$root/var/lib/man-db/auto-update"

  # The check and the package go into the root's own /tmp: a checkout under /tmp is hidden there.
  local inside=/tmp/zelta-package
  mkdir -p "$root$inside"
  cp "$ZELTA_REPO/tests/package/check_installed.sh" "$deb" "$root$inside/"
  run installed chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 bash "$inside/check_installed.sh" "$inside/$(basename "$deb")"
  # What the layer took: the package database and the group file among it, never the share.
  (cd "$layer/upper" && find var/lib/dpkg etc -maxdepth 1 | sort) >layer.txt

  umount -R "$root" && umount "$layer" || echo "the throwaway root is still in use"
}

check() {
  expect_line root-type.txt '^overlayfs$'
  expect_rc installed 0
  expect_line installed.out '^  helper /usr/libexec/.*/zelta-rawio-helper: root:zelta 750, cap_sys_rawio=p$'
  expect_line installed.out '^  both programs run from /usr/bin on installed scenarios$'
  expect_line installed.out '^  bash completes '
  expect_line installed.out '^  purged: [0-9]+ files gone, group zelta removed$'
  expect_line installed.out '^  a group zelta that was there before is used and kept on purge$'
  # The installing happened in the layer.
  expect_line layer.txt '^var/lib/dpkg/status$'
  expect_line layer.txt '^etc/group$'
}
