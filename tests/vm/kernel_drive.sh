# Kernel drives for the cases of scripts/vm.sh: our firmware served behind the kernel's own SCSI
# target. A TCM-User device whose commands zelta-kernel-drive answers, exported through the
# loopback fabric as LUN 0 of a target of its own, so that the kernel binds sr and sg to it as to
# any CD-RW drive. Sourced by lib.sh; runs in the guest, as root.

kd_target=/sys/kernel/config/target

# kd_scenario SCENARIO: the file a case names: a path as it is; a name among the cases' own
# scenarios (tests/vm/scenarios) first, then the project's.
kd_scenario() {
  if [[ $1 == */* ]]; then
    echo "$1"
  elif [[ -f $ZELTA_REPO/tests/vm/scenarios/$1.json ]]; then
    echo "$ZELTA_REPO/tests/vm/scenarios/$1.json"
  else
    echo "$ZELTA_REPO/scenarios/$1.json"
  fi
}

# kd_started KIND NAME PID TEXT: waits until the drive's program has written TEXT to its log;
# when it ends or takes too long, one line on standard error and status 1.
kd_started() {
  local tries=0
  until grep -q -- "$4" "$2.firmware.log" 2>/dev/null; do
    if ! kill -0 "$3" 2>/dev/null || ((++tries > 100)); then
      echo "$1 $2: its program did not start: $(head -1 "$2.handler.err")" >&2
      return 1
    fi
    sleep 0.1
  done
}

# kernel_drive NAME SCENARIO [CMD_TIME_OUT]: sets the drive NAME up, serving the scenario's drive
# with the self-test (SCENARIO: a file, or a name in tests/vm/scenarios or scenarios), and waits until the kernel has bound it. Its program's log is
# NAME.firmware.log in the evidence folder; "NAME srN sgN H:C:T:L" is added to kernel-drives.txt.
# On failure one line on standard error and status 1.
kernel_drive() {
  local name=$1 scenario timeout=${3:-30}
  scenario=$(kd_scenario "$2")
  local core=$kd_target/core/user_1/$name
  # The loopback fabric's folder appears when it is first made.
  if [[ ! -d $kd_target/core ]] || ! mkdir -p "$kd_target/loopback" 2>/dev/null; then
    echo "kernel drive $name: the kernel's SCSI target is not there (no $kd_target/core or" \
      "loopback: the modules configfs, target_core_mod, target_core_user and tcm_loop)" >&2
    return 1
  fi
  mkdir -p "$core" &&
    echo "dev_config=$name/zelta,dev_size=$((2048 * 1024)),hw_block_size=2048" >"$core/control" &&
    echo 1 >"$core/enable" &&
    echo "$timeout" >"$core/attrib/cmd_time_out" &&
    echo 1 >"$core/attrib/tmr_notification" || {
    echo "kernel drive $name: configfs refused the TCM-User device" >&2
    return 1
  }
  "$ZELTA_KERNEL_DRIVE" serve --device "$name" --scenario "$scenario" --cmd-time-out "$timeout" \
    --log "$PWD/$name.firmware.log" 2>"$name.handler.err" &
  echo "$name $!" >>kernel-drive-pids.txt
  kd_started "kernel drive" "$name" $! ' serving ' || return 1

  local n
  n=$(wc -l <kernel-drive-pids.txt)
  local tpg=$kd_target/loopback/naa.5001405000000$(printf %03x "$n")/tpgt_1
  mkdir -p "$tpg/lun/lun_0" &&
    echo "naa.5001405fff00$(printf %03x "$n")" >"$tpg/nexus" &&
    ln -s "$core" "$tpg/lun/lun_0/$name" || {
    echo "kernel drive $name: the loopback fabric refused the LUN" >&2
    return 1
  }
  echo "$name $tpg" >>kernel-drive-tpgs.txt
  # The kernel scans the new LUN and binds sr and sg to it.
  local address sr='' sg=''
  address=$(cat "$tpg/address"):0
  tries=0
  while [[ -z $sr || -z $sg ]] && ((tries++ < 150)); do
    sleep 0.1
    sr=$(ls "/sys/bus/scsi/devices/$address/block" 2>/dev/null)
    sg=$(ls "/sys/bus/scsi/devices/$address/scsi_generic" 2>/dev/null)
  done
  if [[ -z $sr || -z $sg || ! -b /dev/$sr ]]; then
    echo "kernel drive $name: the kernel did not bind sr and sg at $address" >&2
    return 1
  fi
  echo "$name $sr $sg $address" >>kernel-drives.txt
  echo "$(date +%T.%N) kernel drive $name: /dev/$sr /dev/$sg at $address"
}

# kernel_drive_unplug NAME / kernel_drive_plug NAME: the drive taken out of its bay and put back,
# as the kernel sees it: its LUN unlinked (the kernel removes sr and sg) or linked again (the
# kernel scans it and binds them anew); the firmware's program goes on running, as a drive's
# firmware would keep its state on a bench. Each waits until the kernel has done it; on failure
# one line on standard error and status 1.
kernel_drive_unplug() {
  local name=$1 tpg address tries=0
  tpg=$(awk -v d="$name" '$1 == d { print $2 }' kernel-drive-tpgs.txt)
  address=$(awk -v d="$name" '$1 == d { print $4 }' kernel-drives.txt)
  rm -f "$tpg/lun/lun_0/$name"
  while [[ -e /sys/bus/scsi/devices/$address ]] && ((tries++ < 100)); do sleep 0.1; done
  if [[ -e /sys/bus/scsi/devices/$address ]]; then
    echo "kernel drive $name: the kernel kept the device at $address" >&2
    return 1
  fi
  echo "$(date +%T.%N) kernel drive $name: taken out"
}
kernel_drive_plug() {
  local name=$1 tpg address sr='' tries=0
  tpg=$(awk -v d="$name" '$1 == d { print $2 }' kernel-drive-tpgs.txt)
  address=$(awk -v d="$name" '$1 == d { print $4 }' kernel-drives.txt)
  ln -s "$kd_target/core/user_1/$name" "$tpg/lun/lun_0/$name" || {
    echo "kernel drive $name: the loopback fabric refused the LUN again" >&2
    return 1
  }
  while [[ -z $sr ]] && ((tries++ < 150)); do
    sleep 0.1
    sr=$(ls "/sys/bus/scsi/devices/$address/block" 2>/dev/null)
  done
  if [[ -z $sr || ! -b /dev/$sr ]]; then
    echo "kernel drive $name: the kernel did not bind sr at $address again" >&2
    return 1
  fi
  echo "$(date +%T.%N) kernel drive $name: put back as /dev/$sr"
}

# The kernel drives of this case taken down, their programs stopped; its USB drives too.
kernel_drives_stop() {
  usb_drives_stop
  local name tpg pid
  while read -r name tpg; do
    rm -f "$tpg/lun/lun_0/$name"
    rmdir "$tpg/lun/lun_0" "$tpg" "$(dirname "$tpg")" 2>/dev/null
  done 2>/dev/null <kernel-drive-tpgs.txt
  while read -r name pid; do
    kill "$pid" 2>/dev/null
    local tries=0
    while kill -0 "$pid" 2>/dev/null && ((tries++ < 50)); do sleep 0.1; done
    rmdir "$kd_target/core/user_1/$name" 2>/dev/null
  done 2>/dev/null <kernel-drive-pids.txt
  [[ -f kernel-drive-pids.txt ]] && echo "$(date +%T.%N) kernel drives: down"
  rm -f kernel-drive-tpgs.txt kernel-drive-pids.txt
}

# kd_index NAME: a kernel drive's index in zelta-cli's list (as --drive takes it), from the list
# taken once, after all of the case's drives are up, into drives-list.txt.
kd_index() {
  [[ -s drives-list.txt ]] || "$ZELTA_CLI" list >drives-list.txt
  grep -nE "^ ?$(kd_address "$1") " drives-list.txt | cut -d: -f1 | awk '{ print $1 - 1 }'
}

# A kernel drive's srN, sgN or address from kernel-drives.txt.
kd_sr() { awk -v d="$1" '$1 == d { print $2 }' kernel-drives.txt; }
kd_sg() { awk -v d="$1" '$1 == d { print $3 }' kernel-drives.txt; }
kd_address() { awk -v d="$1" '$1 == d { gsub(":", "-", $4); print $4 }' kernel-drives.txt; }

# The command helper installed as the package installs it (group-executable for the group
# kd_helper_gid, with the file capability CAP_SYS_RAWIO), into a tmpfs over /usr/local: the host's
# tree is read-only here. Its path goes to helper-path.txt; kd_remove_helper takes it away.
kd_helper_gid=4242
kd_install_helper() {
  local helper
  helper=$(sed -n 's/^ZELTA_RAWIO_HELPER_PATH:[A-Z]*=//p' "$ZELTA_REPO/build/dev/CMakeCache.txt")
  echo "$helper" >helper-path.txt
  case $helper in
    /usr/local/*) mount -t tmpfs tmpfs /usr/local ;;
    *) echo "the helper's path $helper is not under /usr/local" >&2; return 1 ;;
  esac
  mkdir -p "$(dirname "$helper")"
  install -m 0750 -g "$kd_helper_gid" \
    "$ZELTA_REPO/build/dev/src/platform/linux/helper/$(basename "$helper")" "$helper"
  setcap cap_sys_rawio=p "$helper"
}
kd_remove_helper() {
  umount /usr/local
}

# kd_user GROUPS NAME COMMAND...: as_user, with the kernel drives' devices in the group cdrom as
# udev would set them up on a desktop.
kd_user() {
  local name sr sg address
  while read -r name sr sg address; do
    chgrp cdrom "/dev/$sr" "/dev/$sg"
    chmod 660 "/dev/$sr" "/dev/$sg"
  done <kernel-drives.txt
  chmod 777 .
  as_user "$@"
}
