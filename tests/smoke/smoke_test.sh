#!/usr/bin/env bash
# Runs the real binary on a real X server (Xvfb) with a window manager (openbox) and a tray host
# (trayer), against the demo feed server: the caption, the missing taskbar button, the tray icon,
# a screenshot, the close confirmation and the settings file written at the end.
# usage: smoke_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}

source "$(dirname "$0")/../support/desktop_session.sh"
need_tools trayer
rm -f "$out"/*.png "$out"/*.log

start_desktop
echo "X display $DISPLAY"
start_tray
start_feed_server
# The program in a folder of its own: its settings file lives beside it.
install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1')"

launch_app

caption=$(xdotool getwindowname "$win")
echo "caption: $caption"
[[ $caption =~ ^Morvane\ v2\ -\ ver\.\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "caption '$caption'"

has_skip_taskbar() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
wait_for 5 has_skip_taskbar || fail "no _NET_WM_STATE_SKIP_TASKBAR: $(xprop -id "$win" _NET_WM_STATE)"
echo "taskbar button: hidden (_NET_WM_STATE_SKIP_TASKBAR)"

# The tray icon is a window of the program that trayer has embedded: one of its windows lies
# inside trayer's window tree.
tray_icon_embedded() {
  local tree w
  tree=$(for t in $(xdotool search --pid "$trayer_pid" 2>/dev/null); do xwininfo -tree -id "$t" 2>/dev/null; done)
  for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    grep -qi "$(printf '0x%x ' "$w")" <<<"$tree" && return 0
  done
  return 1
}
wait_for 10 tray_icon_embedded || fail "no tray icon embedded in trayer"
echo "tray icon: embedded in trayer"

sleep 0.5 # let the list and the tray icon paint
import -window root "$out/screenshot.png" || fail "screenshot"
echo "screenshot: $out/screenshot.png"

# The episode list opened, for the record (the drop-down sits right of the reload button). Open,
# it holds the keyboard: Escape only once it is there, and Alt+F4 only once it has gone.
popups() {
  local w n=0
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && n=$((n + 1))
  done
  echo "$n"
}
closed_popups=$(popups) # the tray icon's
list_open() { [ "$(popups)" -gt "$closed_popups" ]; }
list_closed() { [ "$(popups)" -eq "$closed_popups" ]; }
xdotool mousemove --window "$win" 186 14 click 1
wait_for 10 list_open || fail "the episode list did not open"
sleep 0.5 # let it paint
import -window root "$out/episode_list.png"
xdotool key Escape
wait_for 10 list_closed || fail "Escape did not close the episode list"

# --- close through the window manager (Alt+F4 in openbox), then answer Yes
# The tray icon has the same title.
box=$(ask_to_close "$win") || fail "no close confirmation"
kill -0 "$app_pid" 2>/dev/null || fail "closed without asking"
import -window root "$out/confirmation.png"
activate "$box"
xdotool key --clearmodifiers Return

wait_exit 15
[ "$status" -eq 0 ] || fail "exit code $status"
echo "closed after the confirmation, exit code 0"

# --- the settings file: all ten keys in their sections, the position as numbers
cp "$ini" "$out/morvane.ini"
for key in RSS/URL RSS/Format MP3/SavePath MP3/SaveLastPath MP3/PlayAfterDown UI/ShowTaskbar \
           UI/ShowTray UI/SaveLastPos UI/LastTop UI/LastLeft; do
  awk -v want="$key" -F= '
    { sub(/\r$/, "") }
    /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
    section "/" $1 == want { found = 1 }
    END { exit !found }' "$ini" || fail "settings file lacks $key: $(cat "$ini")"
done
grep -qE '^LastTop=-?[0-9]+\r?$' "$ini" && grep -qE '^LastLeft=-?[0-9]+\r?$' "$ini" ||
  fail "position not written: $(cat "$ini")"
grep -qE '^ShowTaskbar=0\r?$' "$ini" && grep -qE '^ShowTray=1\r?$' "$ini" || fail "icon choices changed"
echo "settings file: ten keys, $(grep -E '^Last(Top|Left)=' "$ini" | tr '\n' ' ')"
echo "PASS"
