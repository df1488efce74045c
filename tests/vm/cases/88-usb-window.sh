# The window's Start on a drive behind a USB bridge: the Qt window (offscreen; the test program
# zelta-window-run) starts up on this machine's drives, the USB drive is selected in its list, the
# log file is chosen through the window's own handler, and Start is clicked: the run behind
# cmdStartTestClick goes through the Linux backend, sr, usb-storage and the virtual host
# controller to our bridge and firmware. Seven green Pass lamps, the closing box, and the record.

vm_seconds=44

guest() {
  usb_drive ud0 kernel-quick 0 2>>setup.err || return 1
  window_run ud0
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  expect_window_run ud0
  echo "  the window's run on the USB drive: $(cat window.seconds) s with start-up" >&2
}
