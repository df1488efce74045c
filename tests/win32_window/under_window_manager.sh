#!/bin/sh
# under_window_manager.sh COMMAND...: runs the command with Openbox managing the screen ($DISPLAY)
# meanwhile, as on a desktop. Without Openbox or a screen it is skipped (exit 77).
command -v openbox >/dev/null 2>&1 || { echo "openbox is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no screen (DISPLAY)"; exit 77; }
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "a window manager runs on $DISPLAY already"
  exit 77
fi
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null' EXIT
# Until it has taken the screen.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  [ "$i" -le 100 ] || { echo "openbox did not start on $DISPLAY"; exit 1; }
  kill -0 "$manager" 2>/dev/null || { echo "openbox did not start on $DISPLAY"; exit 1; }
  sleep 0.1
done
ZELTA_WINDOW_MANAGER=openbox "$@"
