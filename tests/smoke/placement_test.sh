#!/usr/bin/env bash
# The real binary under Xvfb and openbox: where the window manager puts the window's frame for
# each kind of stored place, and that the end of the run stores that same corner, so that
# starting and quitting again and again never moves the window.
# usage: placement_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools
start_desktop
start_feed_server

# Ends the program the way the user does: Alt+F4 in openbox, then Yes.
quit_with_yes() {
  local box
  box=$(ask_to_close "$win") || fail "no close confirmation"
  activate "$box"
  xdotool key --clearmodifiers Return
  wait_exit
  [ "$status" -eq 0 ] || fail "exit code $status"
}

# Waits until the window manager has mapped the frame, then prints its corner.
placed_corner() {
  wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '" ||
    fail "no frame extents on the window"
  sleep 0.3 # a late move by Qt would show here
  frame_corner "$win"
}

# The frame's outer size, "width height", from the client's size and the published extents.
frame_size() {
  local w h l r t b
  read -r w h < <(xwininfo -id "$win" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
  IFS=, read -r l r t b <<<"$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')"
  echo "$((w + l + r)) $((h + t + b))"
}

# name | [UI] lines | expected frame corner: "centre", or "left top", where left may be "right"
# (flush with the screen's right edge) and top "bottom" (flush with its bottom edge) | what the
# end saves when it is not that corner: a place pulled back onto the screen keeps the stored
# one. The screen is 1024x768.
rows=(
  "not saved|SaveLastPos=0\nLastTop=50\nLastLeft=60|0 0"
  "not saved, already at the corner|SaveLastPos=0\nLastTop=0\nLastLeft=0|0 0"
  "stored|LastTop=200\nLastLeft=100|100 200"
  "stored at the corner|LastTop=0\nLastLeft=0|0 0"
  "partly off below, the title bar whole|LastTop=740\nLastLeft=300|300 740"
  "-1 with 200 is a coordinate, the title bar one row off|LastTop=-1\nLastLeft=200|200 -1"
  "off to the right, a second screen gone|LastTop=200\nLastLeft=2500|right 200|2500 200"
  "title bar partly off the right, a grip of it on|LastTop=300\nLastLeft=800|800 300"
  "title bar off the right but 10 pixels|LastTop=300\nLastLeft=1014|right 300|1014 300"
  "off the bottom|LastTop=2000\nLastLeft=100|100 bottom|100 2000"
  "negative|LastTop=-500\nLastLeft=-3000|0 0|-3000 -500"
  "nothing stored: centred|SaveLastPos=1|centre"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name ui want kept <<<"$row"
  install_app <<<"$(printf '[UI]\n%b' "$ui")"
  launch_app
  got=$(placed_corner)
  read -r fw fh <<<"$(frame_size)"
  if [ "$want" = centre ]; then
    want="$(((1024 - fw) / 2)) $(((768 - fh) / 2))"
  fi
  want=${want/right/$((1024 - fw))}
  want=${want/bottom/$((768 - fh))}
  [ "$got" = "$want" ] || fail "$name: frame at $got, wanted $want"
  kill -TERM "$app_pid"
  wait_exit
  saved="$(ini_value LastLeft) $(ini_value LastTop)"
  [ "$saved" = "${kept:-$got}" ] || fail "$name: saved $saved for a frame at $got, wanted ${kept:-$got}"
  echo "ok: $name: frame at $got, saved ${kept:-the same}"
done

# A place pulled back onto the screen that the user then moves: the new place is saved.
install_app <<<"$(printf '[UI]\nLastTop=200\nLastLeft=2500')"
launch_app
placed_corner >/dev/null
move_frame "$win" 120 130
kill -TERM "$app_pid"
wait_exit
saved="$(ini_value LastLeft) $(ini_value LastTop)"
[ "$saved" = "120 130" ] || fail "pulled back, then moved: saved $saved, wanted 120 130"
echo "ok: pulled back, then moved by the user: saved 120 130"

# At twice the pixels (QT_SCALE_FACTOR=2) the first run is centred as well: within a pixel of
# the scale, as the logical place is rounded to whole device pixels.
install_app <<<"$(printf '[UI]\nSaveLastPos=1')"
QT_SCALE_FACTOR=2 launch_app
read -r gx gy <<<"$(placed_corner)"
read -r w h < <(xwininfo -id "$win" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
IFS=, read -r l r t b <<<"$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')"
wx=$(((1024 - (w + l + r)) / 2)) wy=$(((768 - (h + t + b)) / 2))
off() { local d=$(($1 - $2)); echo "${d#-}"; }
[ "$(off "$gx" "$wx")" -le 2 ] && [ "$(off "$gy" "$wy")" -le 2 ] ||
  fail "scale 2: frame at $gx $gy, wanted about $wx $wy"
kill -TERM "$app_pid"
wait_exit
echo "ok: scale 2, nothing stored: frame at $gx $gy, centred"

# A feed that fails at start-up: one error box, then the window at the corner; the stored place
# is not the user's choice of that run and comes back unchanged.
install_app <<<"$(printf '[UI]\nLastTop=300\nLastLeft=150')"
sed -i "s|^URL=.*|URL=http://127.0.0.1:$port/no-such-feed|" "$ini"
start_app
box=$(find_window '^Morvane v2$' 20)
[ -n "$box" ] || fail "failed feed: no error box"
activate "$box"
xdotool key --clearmodifiers Return
win=$(find_window '^Morvane v2 - ver\. ' 20)
[ -n "$win" ] || fail "failed feed: no main window"
got=$(placed_corner)
[ "$got" = "0 0" ] || fail "failed feed: frame at $got, wanted 0 0"
quit_with_yes
saved="$(ini_value LastLeft) $(ini_value LastTop)"
[ "$saved" = "150 300" ] || fail "failed feed: saved $saved, wanted the stored 150 300"
echo "ok: failed feed: frame at the corner, stored place kept"

# Five starts and quits through the close question: the place never moves.
install_app <<<"$(printf '[UI]\nLastTop=451\nLastLeft=333')"
for cycle in 1 2 3 4 5; do
  launch_app
  got=$(placed_corner)
  [ "$got" = "333 451" ] || fail "cycle $cycle: frame at $got"
  quit_with_yes
  saved="$(ini_value LastLeft) $(ini_value LastTop)"
  [ "$saved" = "333 451" ] || fail "cycle $cycle: saved $saved"
done
echo "ok: five start/quit cycles, frame and file at 333 451"
echo "PASS"
