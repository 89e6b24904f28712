# Sourced by the real-binary tests: waits on what the X server and the window manager show.
# The caller defines fail and, for find_window's default, app_pid.

# Polls "$@" every 0.1 s for at most $1 seconds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Prints the first visible window of the program (or of process $3) whose title matches $1,
# waiting at most $2 seconds; managed windows only (the tray icon and an open menu carry the
# application title too). A poll rather than xdotool's --sync, which gives up when a window it
# looks at goes away meanwhile (a message box closing).
find_window() {
  local deadline=$((SECONDS + ${2:-10})) pid=${3:-$app_pid} w
  while :; do
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no' && { echo "$w"; return 0; }
    done
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Makes window $1 the active one, which gets the keys and openbox's Alt+F4, and returns once the
# window manager says it is (at most $2 seconds, 20 by default); a key sent earlier goes to
# whatever had the focus before. Asked again each second: a window manager that has not yet
# taken a new window on drops the request.
activate() {
  local deadline=$((SECONDS + ${2:-20})) i
  until is_active "$1"; do
    [ "$SECONDS" -ge "$deadline" ] &&
      fail "window $1 did not become active; active: $(xdotool getactivewindow getwindowname 2>/dev/null)"
    xdotool windowactivate "$1" >/dev/null 2>&1
    for i in 1 2 3 4 5 6 7 8 9 10; do
      is_active "$1" && return 0
      sleep 0.1
    done
  done
}

# Alt+F4 to the program's window $1, made active first; prints the close question's window.
# Under a loaded machine a press in the first moments after the window manager took the window
# on was seen to go unanswered once in a dozen runs, so a second press follows after 5 s
# without a question (a press that reaches a window behind the open question does nothing).
ask_to_close() {
  local try box
  for try in 1 2; do
    activate "$1"
    xdotool key --clearmodifiers alt+F4
    box=$(find_window '^Morvane v2$' $((try == 1 ? 5 : 15))) && { echo "$box"; return 0; }
    [ "$try" = 1 ] && echo "note: no close question 5 s after Alt+F4; pressing it again" >&2
  done
  return 1
}
