#!/usr/bin/env bash
# The real binary under Xvfb and openbox, in a desktop session run by a small X session manager
# (test_session_manager): at the end of the session it saves its settings, window position
# included, asks nothing (an open close question does not hold the logout up) and ends with
# exit code 0.
# usage: session_end_test.sh MORVANE DEMO_FEED_SERVER SESSION_MANAGER OUT_DIR
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
sm_bin=${3:?test_session_manager executable}
out=${4:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools
start_desktop
start_feed_server

coproc SM { exec "$sm_bin" 2>"$work/session_manager.log"; }
pids+=($SM_PID)
read -r -t 10 -u "${SM[0]}" word value
[ "$word" = SESSION_MANAGER ] || fail "the session manager did not start"
export SESSION_MANAGER=$value

# The next line of the session manager, within $1 seconds.
sm_says() {
  local line=
  read -r -t "$1" -u "${SM[0]}" line
  echo "$line"
}

for case in "no box open" "the close question open"; do
  install_app <<<"$(printf '[UI]\nLastTop=100\nLastLeft=100')"
  launch_app
  [ "$(sm_says 10)" = REGISTERED ] || fail "$case: the program did not join the session"
  wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '" || fail "not framed"
  move_frame "$win" 150 160 # the user moves it: the file gets the new place
  corner=$(frame_corner "$win")
  if [ "$case" = "the close question open" ]; then
    ask_to_close "$win" >/dev/null || fail "no close question"
  fi
  echo shutdown >&"${SM[1]}"
  saved=$(sm_says 10)
  [ "$saved" = "SAVED 1" ] || fail "$case: the program did not finish saving for the session ('$saved')"
  wait_exit 10
  [ "$status" -eq 0 ] || fail "$case: exit code $status"
  [ "$(sm_says 5)" = CLOSED ] || fail "$case: the program did not leave the session"
  grep -q '^\[MP3\]' "$ini" && grep -q '^SavePath=' "$ini" || fail "$case: settings not saved: $(cat "$ini")"
  pos="$(ini_value LastLeft) $(ini_value LastTop)"
  [ "$pos" = "$corner" ] || fail "$case: saved position $pos, the frame was at $corner"
  echo "ok: end of the session with $case: saved at $corner, exit code 0"
done
echo "PASS"
