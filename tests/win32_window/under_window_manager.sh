#!/bin/sh
# under_window_manager.sh COMMAND...: runs the command with Openbox managing the screen ($DISPLAY)
# meanwhile, as on a desktop. Without Openbox or a screen it is skipped (exit 77).
command -v openbox >/dev/null 2>&1 || { echo "openbox is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no screen (DISPLAY)"; exit 77; }
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "a window manager runs on $DISPLAY already"
  exit 77
fi
log=$(mktemp "${TMPDIR:-/tmp}/openbox.XXXXXX")
manager=
trap 'kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null; rm -f "$log"' EXIT
# started: until it has taken the screen; status 1 when it ended first or took too long.
started() {
  i=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    [ "$i" -le 100 ] && kill -0 "$manager" 2>/dev/null || return 1
    sleep 0.1
  done
}
# A second try: on a busy machine Openbox has been seen to end at once on a screen just made.
for try in 1 2; do
  openbox --sm-disable >"$log" 2>&1 &
  manager=$!
  started && break
  kill "$manager" 2>/dev/null
  wait "$manager" 2>/dev/null
  if [ "$try" = 2 ]; then
    echo "openbox did not start on $DISPLAY:"
    cat "$log"
    exit 1
  fi
done
ZELTA_WINDOW_MANAGER=openbox "$@"
