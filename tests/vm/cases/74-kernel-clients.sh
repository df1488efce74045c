# Our KALDOR firmware as programs we did not write see it, behind the kernel's SCSI target: a
# kernel drive holding the run's ISO image beside QEMU's ATAPI drive holding the same image, and an
# empty kernel drive beside QEMU's empty SCSI drive. The kernel's sr attaches it as an MMC-3
# writer with its speeds; sg3_utils, udev's cdrom_id, wodim, xorriso, libcdio, blkid and mount
# find what a real drive in that state gives, with no error or warning that QEMU's drive in the
# same state does not give; eject moves its tray; sg_raw runs one self-test exchange.

# The tools of one drive, NAME-TOOL.{out,err,rc} each; an empty drive skips those that tell of
# the drive alone.
kc_tools() {
  local name=$1 device=$2
  if [[ $name != empty-* ]]; then
    run "$name-inq" sg_inq "$device"
    run "$name-vpd" sg_vpd "$device"
    run "$name-modes" sg_modes -a "$device"
    run "$name-config" sg_get_config "$device"
    run "$name-prcap" wodim -prcap dev="$device"
    run "$name-cd-drive" cd-drive -i "$device"
  fi
  run "$name-turs" sg_turs "$device"
  run "$name-requests" sg_requests "$device"
  run "$name-readcap" sg_readcap "$device"
  run "$name-cdrom_id" /lib/udev/cdrom_id "$device"
  run "$name-atip" wodim -atip dev="$device"
  run "$name-toc" xorriso -outdev "$device" -toc
  run "$name-cd-info" cd-info --no-header -i "$device"
  run "$name-blkid" blkid "$device"
  local mnt=$ZELTA_SCRATCH/mnt-$name
  mkdir -p "$mnt"
  run "$name-mount" mount -o ro -t iso9660 "$device" "$mnt"
  cat "$mnt/readme.txt" >"$name-readme.txt" 2>&1
  umount "$mnt" 2>/dev/null
}

guest() {
  cat >disc.json <<JSON
{"drives": [{"letter": "E", "model": "kd4411r", "disc": "$ZELTA_REPO/build/vm/disc.iso",
  "testSeconds": 0.1, "spinUpSeconds": 0.3}]}
JSON
  cat >empty.json <<'JSON'
{"drives": [{"letter": "E", "model": "kd4411r", "testSeconds": 0.1}]}
JSON
  local kd before
  before=$(dmesg | wc -l)
  kernel_drive kd0 "$PWD/disc.json" 2>>setup.err || return 1
  kernel_drive kd1 "$PWD/empty.json" 2>>setup.err || return 1
  kd=/dev/$(kd_sr kd0)
  # What the kernel said as it attached this case's drives.
  dmesg | tail -n "+$((before + 1))" | grep -E ' (CD-ROM|\[sr[0-9]+\]) ' >attach.txt
  kc_tools disc-qemu /dev/sr0
  kc_tools disc-kd "$kd"
  kc_tools empty-qemu /dev/sr1
  kc_tools empty-kd "/dev/$(kd_sr kd1)"
  run devices xorriso -devices

  run eject eject "$kd"
  run turs-open sg_turs "$kd"
  run close eject -t "$kd"
  sleep 1  # the disc spins up
  run turs-closed sg_turs "$kd"
  # One self-test exchange as a program of its own sends it: Laser's request, then the result.
  printf '\x00\x0a\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00' >laser.bin
  run raw-request sg_raw -s 12 -i laser.bin "/dev/$(kd_sg kd0)" e6 02 00 00 00 00 00 00 0c 00 00 00
  run raw-result sg_raw -r 12 "/dev/$(kd_sg kd0)" e6 03 00 00 00 00 00 00 00 00 00 00
  kernel_drives_stop
}

# Lines that tell of a problem, not of a capability the drive lacks (C2 error pointers, say).
kc_problem_lines() {
  cat "$1.out" "$1.err" 2>/dev/null | grep -iE 'error|warn|fail|invalid|illegal|sorry|not supported by' |
    grep -viE 'C2 error|error recovery'
}
kc_problems() { kc_problem_lines "$1" | grep -c .; }

# expect_no_worse STATE TOOL: ours (kd) gives no more problem lines, and no other exit code, than
# QEMU's drive in the same state; except where noted.
expect_no_worse() {
  local ours="$1-kd-$2" theirs="$1-qemu-$2"
  (($(kc_problems "$ours") <= $(kc_problems "$theirs"))) ||
    fail_check "$ours: more problems than $theirs: $(kc_problem_lines "$ours" | head -2)"
  [[ $(cat "$ours.rc") == 0 || $(cat "$ours.rc") == "$(cat "$theirs.rc")" ]] ||
    fail_check "$ours: exit code $(cat "$ours.rc") where $theirs gives $(cat "$theirs.rc")"
}

# The lines of FILE that match REGEX, with the device name left out.
kc_lines() { grep -E -- "$2" "$1" | sed -E 's#/dev/sr[0-9]+##g'; }

check() {
  expect_setup || return 0
  local address tool
  address=$(awk '$1 == "kd0" { print $4 }' kernel-drives.txt)
  # sr: an MMC-3 writer, its speeds and features from page 0x2A, an SPC-3 device as libata says.
  expect_line attach.txt "scsi $address: CD-ROM +KALDOR +CD-RW  KD4411R +1\.20 PQ: 0 ANSI: 5$"
  expect_line attach.txt "sr $address: \[sr[0-9]+\] scsi3-mmc drive: 48x/48x writer cd/rw xa/form2 cdda tray$"

  for tool in inq vpd modes config prcap cd-drive; do expect_no_worse disc "$tool"; done
  for tool in turs requests readcap cdrom_id atip toc cd-info blkid mount; do
    expect_no_worse disc "$tool"
    expect_no_worse empty "$tool"
  done

  # The disc: what QEMU's drive tells of the same image, ours tells alike.
  expect_line disc-kd-inq.out 'version=0x05  \[SPC-3\]'
  expect_line disc-kd-inq.out '^ Unit serial number: K44R'
  expect_lines disc-kd-vpd.out 2 '\[(sv|sn)\]'
  expect_lines disc-kd-modes.out 6 '^>> (Read-Write error recovery|Write parameters|CD device parameters|CD audio|Power condition|MM capabilities)'
  expect_line disc-kd-config.out '^Current profile: CD-ROM$'
  expect_line disc-kd-requests.err 'Sense key: No Sense'
  [[ $(kc_lines disc-kd-readcap.out 'LBA|length') == "$(kc_lines disc-qemu-readcap.out 'LBA|length')" ]] ||
    fail_check "disc-kd-readcap.out: not the capacity QEMU's drive reads"
  [[ $(kc_lines disc-kd-cdrom_id.out 'MEDIA') == "$(kc_lines disc-qemu-cdrom_id.out 'MEDIA')" ]] ||
    fail_check "disc-kd-cdrom_id.out: not the media, track and session counts QEMU's drive gives"
  expect_line disc-kd-cdrom_id.out '^ID_CDROM_MEDIA_TRACK_COUNT_DATA=1$'
  expect_line disc-kd-prcap.out '^  Does support Buffer-Underrun-Free recording$'
  expect_line disc-kd-prcap.out '^  Maximum read  speed:  8467 kB/s'
  expect_line disc-kd-prcap.out '^  Number of supported write speeds: 7$'
  expect_line disc-kd-prcap.out '^  Write speed # 0:  7762 kB/s'
  expect_line disc-kd-atip.out '^Supported modes: TAO SAO *$'
  [[ $(kc_lines disc-kd-toc.out '^(Media|TOC|ISO)') == "$(kc_lines disc-qemu-toc.out '^(Media|TOC|ISO)')" ]] ||
    fail_check "disc-kd-toc.out: not the table of contents QEMU's drive gives"
  expect_line disc-kd-cd-drive.out '^  Can read CD-RW                          : Yes$'
  [[ $(kc_lines disc-kd-cd-info.out '^( *[0-9]+: |Disc mode|ISO 9660)') == "$(kc_lines disc-qemu-cd-info.out '^( *[0-9]+: |Disc mode|ISO 9660)')" ]] ||
    fail_check "disc-kd-cd-info.out: not the track list and file system QEMU's drive gives"
  [[ $(kc_lines disc-kd-blkid.out .) == "$(kc_lines disc-qemu-blkid.out .)" ]] ||
    fail_check "disc-kd-blkid.out: not the file system QEMU's drive shows"
  expect_line disc-kd-readme.txt '^ZELTA test disc$'
  expect_line devices.out "-dev '/dev/sr[0-9]+' rw---- :  'KALDOR  ' 'CD-RW KD4411R'"

  # The empty drive: not ready, medium not present, as QEMU's empty drive.
  expect_no_line empty-kd-cdrom_id.out 'ID_CDROM_MEDIA'
  expect_line empty-kd-toc.out '^Media status : is not present$'
  expect_line kd1.firmware.log 'CDB 25 00 00 00 00 00 00 00 00 00 00 00 DIR in LEN 8 STATUS 2 SENSE 2/3A/01 '

  # The tray: out (medium not present, tray open), in, and ready again.
  expect_rc eject 0
  expect_rc turs-open 2
  expect_line kd0.firmware.log 'CDB 00 00 00 00 00 00 00 00 00 00 00 00 DIR none LEN 0 STATUS 2 SENSE 2/3A/02 .* TRAY open'
  expect_rc close 0
  expect_rc turs-closed 0
  # The self-test exchange: the request with its packet, the 12-byte result with Laser passed.
  expect_line raw-request.err 'SCSI Status: Good'
  expect_line raw-result.err '^ 00     00 0a 00 00 01 00 00 00  00 00 00 00'
  expect_line kd0.firmware.log 'CDB E6 02 00 00 00 00 00 00 0C 00 00 00 DIR out LEN 12 DATA 00 0A 00 00 01 00 00 00 00 00 00 00 STATUS 0 '
}
