#!/usr/bin/env bash
# The real binary under Xvfb, openbox and a tray host: the program ends only through its close
# question or when told to stop. Closing a message box while the main window is hidden in the
# tray ends nothing; SIGTERM, SIGINT and SIGHUP end it with exit code 0 and the settings saved,
# window position included, also while the close question is open.
# usage: program_end_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools trayer
start_desktop
start_tray
start_feed_server

# Unmapped, or gone.
is_unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
running() { kill -0 "$app_pid" 2>/dev/null; }

# Every key the program writes is there, in its section (the file started with [RSS] and [UI]
# only), and the position is the frame's corner.
check_saved() {
  local want=$1 key
  for key in MP3/SavePath MP3/SaveLastPath MP3/PlayAfterDown UI/ShowTaskbar UI/ShowTray \
             UI/SaveLastPos UI/LastTop UI/LastLeft; do
    awk -v want="$key" -F= '
      { sub(/\r$/, "") }
      /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
      section "/" $1 == want { found = 1 }
      END { exit !found }' "$ini" || fail "$2: settings file lacks $key: $(cat "$ini")"
  done
  local saved
  saved="$(ini_value LastLeft) $(ini_value LastTop)"
  [ "$saved" = "$want" ] || fail "$2: saved position $saved, the frame was at $want"
}

# --- each signal, with the window shown
for sig in TERM INT HUP; do
  install_app <<<"$(printf '[UI]\nLastTop=210\nLastLeft=120')"
  launch_app
  wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '" || fail "not framed"
  move_frame "$win" 140 230 # the user moves it: the file gets the new place
  corner=$(frame_corner "$win")
  kill -"$sig" "$app_pid"
  wait_exit 10
  [ "$status" -eq 0 ] || fail "SIG$sig: exit code $status"
  check_saved "$corner" "SIG$sig"
  echo "ok: SIG$sig: exit code 0, settings saved at $corner"
done

# --- SIGTERM while the close question is open: nothing waits for an answer
install_app <<<"$(printf '[UI]\nLastTop=100\nLastLeft=100')"
launch_app
corner=$(wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '"; frame_corner "$win")
box=$(ask_to_close "$win") || fail "no close question"
kill -TERM "$app_pid"
wait_exit 10
[ "$status" -eq 0 ] || fail "SIGTERM at the question: exit code $status"
check_saved "$corner" "SIGTERM at the question"
echo "ok: SIGTERM with the close question open: exit code 0, settings saved"

# --- hidden in the tray, a message box closed: the program goes on
install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1\nLastTop=300\nLastLeft=200')"
launch_app
wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '" || fail "not framed"
corner=$(frame_corner "$win")
# The episode list has the keyboard focus; Down picks the first episode. The copy button is
# the rightmost control of the first row.
activate "$win"
xdotool key --clearmodifiers Down
width=$(xwininfo -id "$win" | awk '/Width:/ { print $NF }')
xdotool mousemove --window "$win" $((width - 8)) 12 click 1
box=$(find_window '^MP3 다운로드 경로$' 20)
[ -n "$box" ] || fail "no copy confirmation"
xdotool windowminimize "$win"
wait_for 5 is_unmapped "$win" || fail "the minimised window was not hidden"
activate "$box"
xdotool key --clearmodifiers Return
wait_for 5 is_unmapped "$box" || fail "the copy confirmation stayed"
sleep 1
running || fail "the program ended when the message box closed"
echo "ok: hidden in the tray, a closed message box ends nothing"
kill -TERM "$app_pid"
wait_exit 10
[ "$status" -eq 0 ] || fail "SIGTERM in the tray: exit code $status"
check_saved "$corner" "SIGTERM in the tray"
echo "ok: SIGTERM while hidden in the tray: exit code 0, settings saved at $corner"
echo "PASS"
