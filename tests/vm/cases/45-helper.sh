# The command helper, installed as a package would install it (group-executable, with the file
# capability CAP_SYS_RAWIO). A user in its group, without the capability: the self-test command the
# kernel refuses goes through the helper to the drive, and the drive's own answer comes back, the
# one root gets. A user outside the group: the advice to join it, and nothing else changes.

helper_gid=4242

vm_seconds=2

guest() {
  chgrp cdrom /dev/sr0 /dev/sr1
  chmod 660 /dev/sr0 /dev/sr1
  local cdrom helper
  cdrom=$(getent group cdrom | cut -d: -f3)
  helper=$(sed -n 's/^ZELTA_RAWIO_HELPER_PATH:[A-Z]*=//p' "$ZELTA_REPO/build/dev/CMakeCache.txt")
  echo "$helper" >helper-path.txt
  # The host's tree is read-only here: the helper's folder goes into memory for this case.
  case $helper in
    /usr/local/*) mount -t tmpfs tmpfs /usr/local ;;
    *) echo "the helper's path $helper is not under /usr/local" >&2; return 1 ;;
  esac
  mkdir -p "$(dirname "$helper")"
  install -m 0750 -g "$helper_gid" \
    "$ZELTA_REPO/build/dev/src/platform/linux/helper/$(basename "$helper")" "$helper"
  setcap cap_sys_rawio=p "$helper"
  getcap "$helper" >getcap.txt

  # Ordinary users of a desktop session: no capability of their own, the usual bounding set.
  local user=(setpriv --reuid=1000 --regid=1000 --inh-caps=-all --reset-env)
  local env=(env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8)
  # Their traces go to /tmp first: the evidence folder is root's.
  run member "${user[@]}" --groups "$cdrom,$helper_gid" "${env[@]}" \
    "$ZELTA_DRIVE_STATE" --trace /tmp/member.trace 1 self-test
  run outsider "${user[@]}" --groups "$cdrom" "${env[@]}" \
    "$ZELTA_DRIVE_STATE" --trace /tmp/outsider.trace 1 self-test
  cp /tmp/member.trace /tmp/outsider.trace .
  run root "$ZELTA_DRIVE_STATE" --trace root.trace 1 self-test

  umount /usr/local
}

check() {
  local helper
  helper=$(cat helper-path.txt)
  expect_line getcap.txt 'cap_sys_rawio=p$'

  # The drive does not know the vendor command: ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE,
  # as root sees it.
  expect_rc root 0
  expect_line root.out '^self-test: request false status 2 sense 5/20/00$'
  expect_no_line root.trace 'NOTE'

  expect_rc member 0
  expect_line member.out '^self-test: request false status 2 sense 5/20/00$'
  expect_lines member.err 0 '.'
  expect_line member.trace '^CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 VIA pt STATUS 2 SENSE 5/20/00 XFER 0 DATA .* NOTE through the command helper$'
  # Only the refused command went through the helper.
  expect_lines member.trace 1 'NOTE'

  expect_rc outsider 0
  expect_line outsider.out '^self-test: request false status 0 sense 0/00/00$'
  expect_line outsider.err "^The system refused the drive's self-test commands: only members of the group zelta may have the command helper ${helper//./\\.} send them\. Add yourself to it \(sudo usermod -aG zelta \\\$USER\) and log in again$"
  expect_lines outsider.err 1 '.'
  expect_line outsider.trace '^CDB E6 02 .* STATUS 0 SENSE 0/00/00 XFER 0 DATA .* NOTE helper unavailable: .*Permission denied$'
  expect_line outsider.trace '^CDB 12 00 00 00 60 00 00 00 00 00 00 00 DIR in LEN 96 VIA pt STATUS 1 '
}
