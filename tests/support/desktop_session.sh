# Sourced by every real-binary test: a work folder removed at the exit, with the processes
# started here (each by its pid, in pids); a private X server (Xvfb -displayfd) with openbox, an
# optional session bus of its own and tray host, the demo feed server and the program in a
# folder of its own. need_tools exits with 77 (skipped) when Xvfb is missing.
# Callers set: morvane_bin, server_bin, out (a folder for screenshots on failure).

work=$(mktemp -d)
pids=()
# What the binary keeps between runs (listening positions) and its run-time files (the one-copy
# socket) stay in this run's folder.
export XDG_STATE_HOME=$work/state
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime

cleanup() {
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    # Bounded: a process that ignores SIGTERM gets SIGKILL after a second.
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # Every end writes the feed address in use into the settings file: a run that fell back to
  # the built-in one (a settings file without a loopback address) asked the network for a name
  # off this machine, which no test may do.
  local stray
  stray=$(grep -rsE --include='*.ini' '^URL=' "$work" | grep -vE ':URL=http://127\.0\.0\.1[:/]')
  chmod -R u+w "$work" 2>/dev/null # a test may have made a tree read-only
  rm -rf "$work"
  if [ -n "$stray" ]; then
    echo "FAIL: a run used a feed address off this machine: $stray"
    exit 1
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" 2>/dev/null
  local f
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }; done
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/x_windows.sh"

# Exit 77 (skipped) only when Xvfb is missing; every other tool is a dependency.
need_tools() {
  command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed"; exit 77; }
  local tool
  for tool in openbox xdotool xprop xwininfo import "$@"; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/install-deps.sh)"
  done
  mkdir -p "$out"
}

# Xvfb and openbox on its stock configuration (whatever the user's own says).
start_desktop() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  local xvfb=$!
  pids+=($xvfb)
  # Not the whole bound when it has ended already: its log then says why.
  wait_for 30 sh -c "grep -q '[0-9]' '$work/display' || ! kill -0 $xvfb 2>/dev/null"
  grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -n 1 "$work/display")
  local ob_config=()
  [ -f /etc/xdg/openbox/rc.xml ] && ob_config=(--config-file /etc/xdg/openbox/rc.xml)
  openbox --sm-disable "${ob_config[@]}" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "openbox did not start"
}

# A session bus of our own (dbus-daemon on the stock session configuration), before anything
# that should use it starts: the program's names, and whatever the bus starts on demand (with
# this run's runtime folder), are this run's alone.
start_session_bus() {
  command -v dbus-daemon >/dev/null 2>&1 || fail "dbus-daemon is missing (scripts/install-deps.sh)"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/dbus.log" &
  local bus=$!
  pids+=($bus)
  # The address is complete with its line's end.
  wait_for 10 sh -c "[ \$(wc -l <'$work/bus') -ge 1 ] || ! kill -0 $bus 2>/dev/null"
  [ "$(wc -l <"$work/bus")" -ge 1 ] || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
}

# A tray host at the top right; sets trayer_pid.
start_tray() {
  trayer --edge top --align right --widthtype pixel --width 120 --height 28 --SetDockType true \
    --transparent false --tint 0xdddddd >"$work/trayer.log" 2>&1 &
  trayer_pid=$!
  pids+=($trayer_pid)
  wait_for 30 sh -c "xdotool search --pid $trayer_pid >/dev/null 2>&1" || fail "trayer did not start"
}

# The demo feed server, with any further options in "$@"; sets port. It also ends when the
# script does (its stdin is our pipe).
start_feed_server() {
  coproc SERVER { exec "$server_bin" --port 0 "$@" 2>"$work/server.log"; }
  pids+=($SERVER_PID)
  local line=
  read -r -t 10 -u "${SERVER[0]}" line
  [[ $line =~ ^PORT\ ([0-9]+)$ ]] || fail "the demo feed server did not start"
  port=${BASH_REMATCH[1]}
}

# The program in its own folder, its settings file beside it: the feed lines, then stdin.
# Sets ini.
install_app() {
  mkdir -p "$work/app"
  cp "$morvane_bin" "$work/app/morvane"
  ini=$work/app/morvane.ini
  {
    printf '[RSS]\nURL=http://127.0.0.1:%s/program/rss.php?pgNo=1\n' "$port"
    printf 'Format=http://127.0.0.1:%s/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3\n' "$port"
    cat
  } >"$ini"
}

# Opens the tray icon's menu ($icon, from tray_icon_window) and waits until it is on screen.
# A click in the first moments of a newly mapped window can go unseen by the icon (faster than
# any hand), so one more click comes after a few seconds without a menu.
open_tray_menu() {
  xdotool mousemove --window "$icon" 6 6 click 3
  wait_for 3 tray_menu_shown && return 0
  xdotool mousemove --window "$icon" 6 6 click 3
  wait_for 10 tray_menu_shown || fail "the tray menu did not open"
}

# A visible pop-up of the program besides the tray icon: the menu.
tray_menu_shown() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$icon" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}

# Starts the program (already in $work/app) and sets app_pid.
start_app() {
  QT_QPA_PLATFORM=xcb "$work/app/morvane" >>"$work/morvane.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
}

# Starts the program and waits for its main window; sets app_pid and win.
launch_app() {
  start_app
  win=$(find_window '^Morvane v2 - ver\. ' 20) || fail "no main window within 20 s"
}

# Waits (bounded) for the program to end; sets status.
wait_exit() {
  wait_for "${1:-15}" sh -c "! kill -0 $app_pid 2>/dev/null" || fail "still running"
  wait "$app_pid"
  status=$?
}

# The frame's top-left corner as the window manager shows it, "left top": the client's
# position less the frame extents the window manager published.
frame_corner() {
  local x y ext
  read -r x y < <(xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$ext" ] || ext=0,0,0,0
  IFS=, read -r l r t b <<<"$ext"
  echo "$((x - l)) $((y - t))"
}

# The user drags the frame to "$2 $3"; waits until the window manager shows it there.
move_frame() {
  xdotool windowmove "$1" "$2" "$3"
  wait_for 5 corner_is "$1" "$2 $3" || fail "the window did not move to $2 $3: $(frame_corner "$1")"
}
corner_is() { [ "$(frame_corner "$1")" = "$2" ]; }

# One key of the settings file ("LastTop").
ini_value() {
  sed -n "s/^$1=\\(.*\\)\\r\\?\$/\\1/p" "$ini" | tr -d '\r' | head -n 1
}

# The program's tray icon: its window that trayer has embedded (one inside trayer's tree).
tray_icon_window() {
  local tree w
  tree=$(for t in $(xdotool search --pid "$trayer_pid" 2>/dev/null); do xwininfo -tree -id "$t" 2>/dev/null; done)
  for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    grep -qi "$(printf '0x%x ' "$w")" <<<"$tree" && { echo "$w"; return 0; }
  done
  return 1
}
