#!/usr/bin/env bash
# The real binary under Xvfb, openbox and a tray host, without a taskbar button and with the
# tray icon: the options dialog blocks only the main window, so the tray menu works while it is
# open; hidden in the tray, turning the taskbar button on maps the window minimised, listed for
# a taskbar; each activation takes away a taskbar button that someone else gave it; a failed
# feed after the options, hidden in the tray, ends nothing.
# usage: tray_options_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools trayer
start_desktop
start_tray
start_feed_server

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
running() { kill -0 "$app_pid" 2>/dev/null; }

# Starts with the tray and without a taskbar button; sets icon.
start_in_tray() {
  install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1\nLastTop=300\nLastLeft=200')"
  launch_app
  icon=$(wait_for 10 tray_icon_window >/dev/null && tray_icon_window) || fail "no tray icon"
}

# Right-clicks the tray icon and picks a menu item by its access key.
tray_item() {
  open_tray_menu
  xdotool key --clearmodifiers "$1"
}

# The options dialog, opened from the tray; sets dialog.
open_options_from_tray() {
  tray_item c
  dialog=$(find_window '^Morvane v2 환경설정$' 10) || fail "the tray's options item opened no dialog"
  sleep 0.5 # as a hand would take to reach the tray again
}

# Minimised without a taskbar button, the window is withdrawn (not just iconic): no WM_STATE.
hide_in_tray() {
  xdotool windowminimize "$win"
  wait_for 5 sh -c "! xprop -id $win WM_STATE 2>/dev/null | grep -q 'window state'" ||
    fail "minimised, the window was not hidden: $(xprop -id "$win" WM_STATE)"
}

# --- the tray menu during the options dialog: its exit item asks and ends the program
start_in_tray
open_options_from_tray
tray_item x
box=$(find_window '^Morvane v2$' 20) || fail "the exit item asked nothing while the options were open"
activate "$box"
xdotool key --clearmodifiers Return
wait_exit 10
[ "$status" -eq 0 ] || fail "exit code $status"
echo "ok: the tray's exit item works while the options dialog is open"

# --- the title item during the options dialog brings the hidden window back
start_in_tray
hide_in_tray
open_options_from_tray
# The title item has no access key: the menu opens under the pointer with it first, so a small
# move (the menu sees the pointer) and a click choose it.
open_tray_menu
xdotool mousemove_relative 0 4 click 1
wait_for 5 viewable "$win" || fail "the title item did not bring the window back"
viewable "$dialog" || fail "the options dialog went away"
echo "ok: the tray's title item works while the options dialog is open"
kill -TERM "$app_pid"
wait_exit 10

# --- hidden in the tray, the taskbar button turned on: the window is mapped minimised
start_in_tray
hide_in_tray
open_options_from_tray
# "작업표시줄" and OK, at their places in the dialog.
xdotool mousemove --window "$dialog" 165 266 click 1
sleep 0.2
xdotool mousemove --window "$dialog" 300 337 click 1
wait_for 5 sh -c "xprop -id $win WM_STATE 2>/dev/null | grep -q 'window state: Iconic'" ||
  fail "not mapped minimised: $(xprop -id "$win" WM_STATE)"
xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$win")" || fail "not in the window manager's list"
xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && fail "still skips the taskbar"
xdotool windowactivate "$win" # what a taskbar button does
wait_for 5 viewable "$win" || fail "activating the listed window did not bring it back"
echo "ok: the taskbar button turned on while hidden: listed, minimised, and brings the window back"
kill -TERM "$app_pid"
wait_exit 10
grep -qE '^ShowTaskbar=1\r?$' "$ini" || fail "ShowTaskbar not saved"

# --- without a taskbar button: a pager gives the window one; the next activation takes it away
skips_taskbar() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
start_in_tray
activate "$win"
wait_for 5 skips_taskbar || fail "no _NET_WM_STATE_SKIP_TASKBAR at the start"
for round in 1 2; do
  /usr/bin/python3 "$(dirname "$0")/net_wm_state.py" "$win" remove SKIP_TASKBAR ||
    fail "could not ask the window manager"
  wait_for 5 sh -c "! xprop -id $win _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR" ||
    fail "round $round: the window manager kept the state"
  xmessage -name cover -geometry 300x100+600+0 "another program" >/dev/null 2>&1 &
  cover_pid=$!
  pids+=($cover_pid)
  cover=$(wait_for 5 sh -c "xdotool search --onlyvisible --classname '^cover\$' | grep -q ." &&
    xdotool search --onlyvisible --classname '^cover$' | head -n 1) || fail "no other window"
  activate "$cover"
  skips_taskbar && fail "round $round: the state came back without an activation"
  activate "$win"
  wait_for 5 skips_taskbar || fail "round $round: activated, the window kept the taskbar button"
  kill "$cover_pid"
done
echo "ok: every activation takes away a taskbar button given by someone else"
kill -TERM "$app_pid"
wait_exit 10

# --- hidden in the tray, a feed address that fails: the error box closes, the program goes on
start_in_tray
hide_in_tray
open_options_from_tray
xdotool mousemove --window "$dialog" 100 48 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "http://127.0.0.1:1/feed"
xdotool mousemove --window "$dialog" 300 337 click 1
box=$(find_window '^Morvane v2$' 20) || fail "no error box for the failed feed"
activate "$box"
xdotool key --clearmodifiers Return
sleep 1
running || fail "the program ended when the error box closed"
echo "ok: hidden in the tray, a failed feed's error box ends nothing"
kill -TERM "$app_pid"
wait_exit 10
[ "$status" -eq 0 ] || fail "exit code $status"
echo "PASS"
