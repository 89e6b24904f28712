#!/usr/bin/env bash
# The real binary under Xvfb and openbox, with and without its taskbar button: the main window
# has the keyboard focus when it appears, and gets it back when the options dialog, a message
# box or the day dialog closes; a box over the day dialog gives it back to the day dialog. Every
# step goes by key presses and clicks only, so a focus left nowhere shows as a missed key.
# usage: focus_return_test.sh MORVANE DEMO_FEED_SERVER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
out=${3:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools
start_desktop
start_feed_server

focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
expect_focus() { # window, what it is, after what
  wait_for 5 focused "$1" ||
    fail "$3: the focus is on '$(xdotool getwindowfocus getwindowname 2>/dev/null)', not on $2"
}
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# Clicks at a point given in hundredths of the window's width and pixels from its bottom.
click_in() {
  local w h
  read -r w h < <(xwininfo -id "$1" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
  xdotool mousemove --window "$1" $((w * $2 / 100)) $((h - $3)) click 1
}

for taskbar in 0 1; do
  echo "--- ShowTaskbar=$taskbar"
  install_app <<<"$(printf '[UI]\nShowTaskbar=%s\nShowTray=0' "$taskbar")"
  launch_app
  expect_focus "$win" "the main window" "start"

  # The options, out through Cancel (at its place in the dialog).
  xdotool key --clearmodifiers ctrl+comma
  dialog=$(find_window '^Morvane v2 환경설정$' 10) || fail "Ctrl+, opened no options"
  expect_focus "$dialog" "the options" "Ctrl+,"
  xdotool mousemove --window "$dialog" 380 337 click 1
  wait_for 5 gone "$dialog" || fail "Cancel did not close the options"
  expect_focus "$win" "the main window" "the options closed"

  # A refusal box: nothing is selected.
  xdotool key --clearmodifiers ctrl+shift+c
  box=$(find_window '^Morvane v2$' 10) || fail "no refusal box"
  expect_focus "$box" "the box" "the box opened"
  xdotool key --clearmodifiers Return
  wait_for 5 gone "$box" || fail "Return did not close the box"
  expect_focus "$win" "the main window" "the box closed"

  # The day dialog; its copy confirmation hands the focus back to it, its Escape to the window.
  xdotool key --clearmodifiers ctrl+g
  day=$(find_window '^날짜로 찾기$' 10) || fail "Ctrl+G opened no day dialog"
  expect_focus "$day" "the day dialog" "Ctrl+G"
  click_in "$day" 50 23 # "주소복사", the middle one of the buttons along the bottom
  box=$(find_window '^MP3 다운로드 경로$' 10) || fail "no copy confirmation from the day dialog"
  expect_focus "$box" "the confirmation" "the confirmation opened"
  xdotool key --clearmodifiers Return
  wait_for 5 gone "$box" || fail "Return did not close the confirmation"
  expect_focus "$day" "the day dialog" "the confirmation closed"
  xdotool key --clearmodifiers Escape
  wait_for 5 gone "$day" || fail "Escape did not close the day dialog"
  expect_focus "$win" "the main window" "the day dialog closed"

  # Alt+F4 reaches the main window only when it has the focus.
  xdotool key --clearmodifiers alt+F4
  box=$(find_window '^Morvane v2$' 10) || fail "Alt+F4 asked nothing"
  xdotool key --clearmodifiers Return
  wait_exit 15
  [ "$status" -eq 0 ] || fail "exit code $status"
  echo "ok: focus at start and back after the options, a box and the day dialog"
done
echo "PASS"
