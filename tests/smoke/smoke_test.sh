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

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
for tool in openbox trayer xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
work=$(mktemp -d)
# What the binary remembers between runs (listening positions) stays in this run's folder.
export XDG_STATE_HOME=$work/state
pids=()

cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    # Bounded: a process that ignores SIGTERM gets SIGKILL after a second.
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" 2>/dev/null
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }; done
  exit 1
}

source "$(dirname "$0")/x_windows.sh"

# --- X server, window manager, tray host
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
echo "X display $DISPLAY"

# The stock configuration, whatever the user's own says: the close below relies on its Alt+F4.
ob_config=()
[ -f /etc/xdg/openbox/rc.xml ] && ob_config=(--config-file /etc/xdg/openbox/rc.xml)
openbox --sm-disable "${ob_config[@]}" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"

trayer --edge top --align right --widthtype pixel --width 120 --height 28 --SetDockType true \
  --transparent false --tint 0xdddddd >"$work/trayer.log" 2>&1 &
trayer_pid=$!
pids+=($trayer_pid)
wait_for 10 sh -c "xdotool search --pid $trayer_pid >/dev/null 2>&1" || fail "trayer did not start"

# --- demo feed server; it also ends when this script does (its stdin is our pipe)
coproc SERVER { exec "$server_bin" --port 0 2>"$work/server.log"; }
pids+=($SERVER_PID)
line=
read -r -t 10 -u "${SERVER[0]}" line
[[ $line =~ ^PORT\ ([0-9]+)$ ]] || fail "the demo feed server did not start"
port=${BASH_REMATCH[1]}

# --- the program, in a folder of its own: its settings file lives beside it
mkdir -p "$work/app"
cp "$morvane_bin" "$work/app/morvane"
ini=$work/app/morvane.ini
cat >"$ini" <<EOF
[RSS]
URL=http://127.0.0.1:$port/program/rss.php?pgNo=1
Format=http://127.0.0.1:$port/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3
[UI]
ShowTaskbar=0
ShowTray=1
EOF

QT_QPA_PLATFORM=xcb "$work/app/morvane" >"$work/morvane.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

win=$(find_window '^Morvane v2 - ver\. ' 20) || fail "no main window within 20 s"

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

wait_for 15 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "still running after Yes"
wait "$app_pid"
status=$?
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
