# The window's Start on a real kernel: the Qt window (offscreen, no one at the screen; the test
# program zelta-window-run) starts up on this machine's drives, its list gets the kernel drive
# selected, the log file is chosen through the window's own handler, and Start is clicked: the run
# behind cmdStartTestClick goes through the Linux backend and the kernel to our firmware. Seven
# green Pass lamps, no red one, the window's closing box, and the record. The drive's tests and
# spin-up are short (kernel-quick).

vm_seconds=44

guest() {
  kernel_drive kd0 kernel-quick 2>>setup.err || return 1
  record_drives
  window_run kd0
  kernel_drives_stop
}

check() {
  expect_setup || return 0
  # The window's list holds the kernel drive beside QEMU's two.
  expect_lines window.out 3 '^drive [0-9]+: '
  expect_window_run kd0
  echo "  the window's run on the kernel drive: $(cat window.seconds) s with start-up" >&2
}
