#!/usr/bin/env bash
# The real binary in a Wayland session, on a headless weston of its own. With an X display
# beside it (Xvfb and openbox, as XWayland would be) it runs on X11: the stored place applied,
# no taskbar button, the icon in an X tray, unless the user chose the platform. With Wayland
# alone it runs natively: shown, nothing on stderr, the stored place neither applied nor written
# over at the end, and the tray icon a status notifier item where the session has a watcher.
# usage: wayland_test.sh MORVANE DEMO_FEED_SERVER STATUS_NOTIFIER_WATCHER OUT_DIR
# Exit 77 (skipped) when Xvfb is missing or weston cannot start.
set -uo pipefail
morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
watcher_script=${3:?status_notifier_watcher.py}
out=${4:?output folder}
source "$(dirname "$0")/../support/desktop_session.sh"

need_tools trayer weston weston-debug gdbus
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || fail "/usr/bin/python3 lacks gi"
start_desktop
start_session_bus
start_tray
start_feed_server
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# weston on the headless back end, its socket in this run's runtime folder; --debug lets
# weston-debug read its scene graph.
socket=morvane-wayland
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --debug \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
pids+=($weston_pid)
wait_for 20 sh -c "[ -S '$XDG_RUNTIME_DIR/$socket' ] || ! kill -0 $weston_pid 2>/dev/null"
if ! [ -S "$XDG_RUNTIME_DIR/$socket" ] || ! kill -0 "$weston_pid" 2>/dev/null; then
  echo "SKIP: weston did not start:"
  tail -n 20 "$work/weston.log"
  exit 77
fi

# Starts the program in a Wayland session, the X display kept only when $with_x is 1, with the
# environment's assignments in "$@" and $app_args on its command line; its stderr apart. Sets
# app_pid.
app_args=()
start_in_session() {
  local keep_x=()
  [ "$with_x" = 1 ] || keep_x=(-u DISPLAY)
  : >"$work/stderr.log"
  env "${keep_x[@]}" WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland "$@" \
    "$work/app/morvane" "${app_args[@]}" >>"$work/morvane.log" 2>"$work/stderr.log" &
  app_pid=$!
  pids+=($app_pid)
}

# The program's main window in weston's scene graph: an xdg_toplevel of its process, mapped.
on_weston() {
  WAYLAND_DISPLAY=$socket timeout 5 weston-debug scene-graph 2>/dev/null |
    grep -q "role xdg_toplevel, PID $app_pid, .* top-level window 'Morvane v2 - ver\. "
}
on_x() { xdotool search --pid "$app_pid" --name '^Morvane v2 - ver\. ' >/dev/null 2>&1; }
no_stderr() { [ ! -s "$work/stderr.log" ] || fail "$1: on stderr: $(head -n 5 "$work/stderr.log")"; }
end_app() {
  kill -TERM "$app_pid"
  wait_exit 15
  [ "$status" -eq 0 ] || fail "$1: exit code $status"
}
skips_taskbar() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_SKIP_TASKBAR; }

# --- an X display beside Wayland: X11, with what only X11 lets the program do
with_x=1
install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1\nLastTop=451\nLastLeft=333')"
start_in_session
win=$(find_window '^Morvane v2 - ver\. ' 20) || fail "XWayland: no main window on the X display"
wait_for 5 sh -c "xprop -id $win _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '" ||
  fail "XWayland: no frame extents on the window"
sleep 0.3 # a late move by Qt would show here
[ "$(frame_corner "$win")" = "333 451" ] || fail "XWayland: frame at $(frame_corner "$win"), wanted 333 451"
wait_for 5 skips_taskbar || fail "XWayland: the taskbar button stayed"
wait_for 10 tray_icon_window >/dev/null || fail "XWayland: no tray icon in the X tray"
on_weston && fail "XWayland: a window on weston too"
no_stderr XWayland
end_app XWayland
echo "ok: Wayland with an X display: on X11, placed at 333 451, no taskbar button, X tray icon"

# --- the user's choice of platform stands
for choice in "-platform wayland" "QT_QPA_PLATFORM=wayland"; do
  install_app <<<"$(printf '[UI]\nLastTop=451\nLastLeft=333')"
  if [ "$choice" = "-platform wayland" ]; then
    app_args=(-platform wayland)
    start_in_session
    app_args=()
  else
    start_in_session QT_QPA_PLATFORM=wayland
  fi
  wait_for 20 on_weston || fail "$choice: no main window on weston"
  on_x && fail "$choice: a main window on the X display"
  end_app "$choice"
  echo "ok: $choice with an X display: on weston"
done

# --- an X display that answers no more: Wayland after all, with Qt's word on the X one
stale=987
while [ -e "/tmp/.X11-unix/X$stale" ]; do stale=$((stale + 1)); done
install_app <<<"$(printf '[UI]\nLastTop=451\nLastLeft=333')"
start_in_session DISPLAY=:$stale
wait_for 20 on_weston || fail "stale X display: no main window on weston"
end_app "stale X display"
echo "ok: an X display that does not answer: on weston"

# --- Wayland alone: native. The place stays the file's, whatever the settings make of it on X11.
with_x=0
# name | [UI] lines | LastLeft LastTop in the file after the run
rows=(
  "stored|LastTop=451\nLastLeft=333|333 451"
  "nothing stored, centred on X11|SaveLastPos=1|-1 -1"
  "not saved, at the corner on X11|SaveLastPos=0\nLastTop=50\nLastLeft=60|60 50"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name ui want <<<"$row"
  install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1\n%b' "$ui")"
  start_in_session
  wait_for 20 on_weston || fail "$name: no main window on weston"
  sleep 1 # what the tray or the place would have said comes by now
  kill -0 "$app_pid" 2>/dev/null || fail "$name: ended after showing"
  no_stderr "$name"
  end_app "$name"
  saved="$(ini_value LastLeft) $(ini_value LastTop)"
  [ "$saved" = "$want" ] || fail "$name: saved $saved, wanted $want"
  echo "ok: Wayland alone, $name: shown on weston, nothing on stderr, $saved kept"
done

# --- Wayland alone with a status notifier watcher: the tray icon is an item on the session bus
/usr/bin/python3 "$watcher_script" 90 >"$work/watcher.out" 2>"$work/watcher.log" &
pids+=($!)
wait_for 10 grep -qx READY "$work/watcher.out" || fail "the status notifier watcher did not start"
install_app <<<"$(printf '[UI]\nShowTaskbar=0\nShowTray=1')"
start_in_session
wait_for 20 on_weston || fail "status notifier: no main window on weston"
wait_for 20 grep -q '^ITEM ' "$work/watcher.out" || fail "status notifier: no item registered"
read -r _ sender service < <(grep -m 1 '^ITEM ' "$work/watcher.out")
bus() { timeout 5 gdbus call --session "$@" 2>&1; }
owner_pid=$(bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID "$sender" | sed -E 's/^\(uint32 ([0-9]+),\)$/\1/')
[ "$owner_pid" = "$app_pid" ] || fail "status notifier: item from process $owner_pid, not $app_pid"
item_status=$(bus --dest "$service" --object-path /StatusNotifierItem \
  --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Status)
[ "$item_status" = "(<'Active'>,)" ] || fail "status notifier: item status $item_status"
no_stderr "status notifier"
end_app "status notifier"
echo "ok: Wayland alone with a status notifier watcher: the tray icon registered, active"
echo "PASS"
