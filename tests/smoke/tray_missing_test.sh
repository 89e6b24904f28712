#!/usr/bin/env bash
# The real binary under Xvfb and openbox with no tray host, set to show the tray icon instead of
# a taskbar button: minimised, the window keeps a way back that a taskbar lists (no
# _NET_WM_STATE_SKIP_TASKBAR while minimised), and back on the screen it has no button again.
# usage: tray_missing_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools
start_desktop
start_feed_server

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
in_state() { [ "$(wm_state "$1")" = "$2" ]; }
skips_taskbar() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
lists_in_taskbar() { ! skips_taskbar "$1"; }

install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1')"
launch_app
wait_for 5 in_state "$win" Normal || fail "not shown: $(wm_state "$win")"
skips_taskbar "$win" || fail "shown with a taskbar button, which the settings turn off"

for round in 1 2; do
  xdotool windowminimize "$win"
  wait_for 5 in_state "$win" Iconic || fail "round $round: not minimised: $(wm_state "$win")"
  wait_for 5 lists_in_taskbar "$win" ||
    fail "round $round: minimised with no tray icon and no taskbar button to come back by"
  # A taskbar's click: the window manager is asked to activate the window.
  activate "$win"
  wait_for 5 in_state "$win" Normal || fail "round $round: not back: $(wm_state "$win")"
  wait_for 5 skips_taskbar "$win" || fail "round $round: back on the screen, the taskbar button stayed"
  echo "ok: round $round: minimised with a taskbar button, back without one"
done

kill -TERM "$app_pid"
wait_exit 10
[ "$status" -eq 0 ] || fail "exit code $status"
echo "PASS"
