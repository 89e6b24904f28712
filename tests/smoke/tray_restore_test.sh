#!/usr/bin/env bash
# The real binary under Xvfb, openbox and a tray host, without a taskbar button and with the
# tray icon: the window manager minimises the program's other windows (the day dialog, the
# download window) with the main window when it goes into the tray; bringing the main window
# back (the tray's title item, a second start) brings them back too, as they have no button
# of their own; so it does for one minimised on its own, and Ctrl+G for the day dialog.
# usage: tray_restore_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools trayer
start_desktop
start_tray
start_feed_server

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
in_state() { [ "$(wm_state "$1")" = "$2" ]; }

install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1')"
launch_app
wait_for 10 tray_icon_window >/dev/null || fail "no tray icon"

xdotool key --clearmodifiers ctrl+g
day=$(find_window '^날짜로 찾기$' 10) || fail "Ctrl+G opened no day dialog"
wait_for 5 in_state "$day" Normal || fail "day dialog: $(wm_state "$day")"

xdotool windowminimize "$win"
wait_for 5 sh -c "! xwininfo -id $win | grep -q IsViewable" || fail "minimised, the window stayed"
wait_for 5 in_state "$day" Iconic || fail "the day dialog was not minimised with the window: $(wm_state "$day")"

# A second start shows the window as the tray's title item does.
timeout 30 "$work/app/morvane" >>"$work/second.log" 2>&1 || fail "second start: exit code $?"
wait_for 5 in_state "$win" Normal || fail "the main window did not come back: $(wm_state "$win")"
wait_for 5 in_state "$day" Normal || fail "the day dialog stayed minimised: $(wm_state "$day")"
echo "ok: back from the tray, the day dialog comes back with the main window"

# Minimised on its own by its title bar's button, the same way back.
xdotool windowminimize "$day"
wait_for 5 in_state "$day" Iconic || fail "the day dialog did not minimise: $(wm_state "$day")"
in_state "$win" Normal || fail "the main window went too: $(wm_state "$win")"
timeout 30 "$work/app/morvane" >>"$work/second.log" 2>&1 || fail "third start: exit code $?"
wait_for 5 in_state "$day" Normal || fail "the day dialog stayed minimised on its own: $(wm_state "$day")"
echo "ok: a day dialog minimised on its own comes back the same way"

# And by what opened it: Ctrl+G in the main window.
xdotool windowminimize "$day"
wait_for 5 in_state "$day" Iconic || fail "the day dialog did not minimise again: $(wm_state "$day")"
timeout 5 xdotool windowactivate --sync "$win" >/dev/null 2>&1 # the user's click on the window
xdotool key --clearmodifiers ctrl+g
wait_for 5 in_state "$day" Normal || fail "Ctrl+G left the day dialog minimised: $(wm_state "$day")"
echo "ok: Ctrl+G brings back a minimised day dialog"

kill -TERM "$app_pid"
wait_exit 10
[ "$status" -eq 0 ] || fail "exit code $status"
echo "PASS"
