# USB drives for the cases of scripts/vm.sh: our firmware behind a USB bridge of our own
# (zelta-kernel-drive usb), attached to the kernel's virtual host controller (vhci-hcd) over a
# loopback USB/IP connection, so that usb-storage binds it and the SCSI layer gives it sr and sg
# as to any drive in a USB enclosure. Sourced by lib.sh; runs in the guest, as root. Each is
# listed in kernel-drives.txt as the kernel drives are, so kd_index, kd_sr and kd_sg find it.

usb_vhci=/sys/devices/platform/vhci_hcd.0

# The SCSI device (H:C:T:L) behind a high-speed port of the virtual host controller, once sr and
# sg are bound to it; empty until then.
usb_scsi_device() {
  local port=$1 d
  for d in "$usb_vhci"/usb*/*-$((port + 1))/*:1.0/host*/target*/*:*:*:*; do
    [[ -d $d/block && -d $d/scsi_generic ]] && basename "$d" && return 0
  done
  return 0
}

# usb_wait_bound NAME PORT: waits until the kernel has bound sr and sg to the port's drive, and
# notes it in kernel-drives.txt (a drive plugged in again gets a new SCSI host).
usb_wait_bound() {
  local name=$1 port=$2 address='' tries=0 sr sg
  while [[ -z $address ]] && ((tries++ < 300)); do
    sleep 0.1
    address=$(usb_scsi_device "$port")
  done
  sr=$(ls "/sys/bus/scsi/devices/$address/block" 2>/dev/null)
  sg=$(ls "/sys/bus/scsi/devices/$address/scsi_generic" 2>/dev/null)
  if [[ -z $address || -z $sr || -z $sg || ! -b /dev/$sr ]]; then
    echo "usb drive $name: the kernel did not bind usb-storage, sr and sg on port $port" >&2
    return 1
  fi
  sed -i "/^$name /d" kernel-drives.txt 2>/dev/null
  echo "$name $sr $sg $address" >>kernel-drives.txt
  echo "$(date +%T.%N) usb drive $name: /dev/$sr /dev/$sg at $address on port $port"
}

# usb_drive NAME SCENARIO PORT: the drive NAME on the virtual host controller's high-speed port
# PORT (0 to 7), serving the scenario's drive with the self-test and its "usbBridge"; waits until
# the kernel has bound it. Its program's log is NAME.firmware.log. On failure one line on
# standard error and status 1.
usb_drive() {
  local name=$1 scenario port=$3
  scenario=$(kd_scenario "$2")
  if [[ ! -d $usb_vhci ]]; then
    echo "usb drive $name: no virtual host controller (the modules usbip_core, vhci_hcd)" >&2
    return 1
  fi
  # USB/IP runs over TCP; the machine has no network but its loopback.
  ip link set lo up
  "$ZELTA_KERNEL_DRIVE" usb --port "$port" --scenario "$scenario" \
    --log "$PWD/$name.firmware.log" 2>"$name.handler.err" &
  echo "$name $! $port" >>usb-drive-pids.txt
  kd_started "usb drive" "$name" $! ' serving USB port ' || return 1
  usb_wait_bound "$name" "$port"
}

usb_pid() { awk -v d="$1" '$1 == d { print $2 }' usb-drive-pids.txt; }
usb_port() { awk -v d="$1" '$1 == d { print $3 }' usb-drive-pids.txt; }

# usb_drive_unplug NAME / usb_drive_plug NAME: the cable pulled out (the connection closed: the
# host controller sees the device go) and put back (a new connection and attach); each waits
# until the kernel has done with it.
usb_drive_unplug() {
  local name=$1 port tries=0
  port=$(usb_port "$name")
  kill -USR1 "$(usb_pid "$name")"
  while [[ -n $(usb_scsi_device "$port") ]] && ((tries++ < 150)); do sleep 0.1; done
  if [[ -n $(usb_scsi_device "$port") ]]; then
    echo "usb drive $name: the kernel kept the device on port $port" >&2
    return 1
  fi
  echo "$(date +%T.%N) usb drive $name: unplugged"
}
usb_drive_plug() {
  local name=$1
  kill -USR2 "$(usb_pid "$name")"
  usb_wait_bound "$name" "$(usb_port "$name")"
}

# The USB drives of this case unplugged and their programs stopped.
usb_drives_stop() {
  local name pid port tries
  while read -r name pid port; do
    kill "$pid" 2>/dev/null
    tries=0
    while kill -0 "$pid" 2>/dev/null && ((tries++ < 50)); do sleep 0.1; done
    tries=0
    while [[ -n $(usb_scsi_device "$port") ]] && ((tries++ < 50)); do sleep 0.1; done
  done 2>/dev/null <usb-drive-pids.txt
  [[ -f usb-drive-pids.txt ]] && echo "$(date +%T.%N) usb drives: down"
  rm -f usb-drive-pids.txt
}
