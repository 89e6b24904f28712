#!/usr/bin/env bash
# The real binary as a screen reader and a keyboard-only user meet it: Xvfb, openbox, a private
# D-Bus session with its own accessibility bus, the demo feed server. a11y_run.py reads the
# controls over AT-SPI and drives everything with xdotool key presses; this script checks the
# downloaded file, the exit code and the settings file after the confirmed quit.
# usage: a11y_test.sh MORVANE DEMO_FEED_SERVER MP3 OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
mp3=${3:?the MP3 the server serves}
out=${4:?output folder}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
for tool in openbox xdotool xprop import dbus-run-session gdbus; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "FAIL: $launcher is missing (at-spi2-core)"; exit 1; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "FAIL: /usr/bin/python3 lacks pyatspi"; exit 1; }

# A session bus of our own, so the accessibility bus and the program's names are ours alone.
if [ -z "${MORVANE_A11Y_SESSION:-}" ]; then
  exec env MORVANE_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

mkdir -p "$out"
rm -f "$out"/a11y_failure.png "$out"/a11y_focus.png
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
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$out/a11y_failure.png" 2>/dev/null
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }; done
  exit 1
}

wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# --- X server and window manager
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
ob_config=()
[ -f /etc/xdg/openbox/rc.xml ] && ob_config=(--config-file /etc/xdg/openbox/rc.xml)
openbox --sm-disable "${ob_config[@]}" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"

# --- the accessibility bus, up before the program so that Qt finds it at start
"$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
a11y_up() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}
wait_for 10 a11y_up || fail "the accessibility bus did not start"

# --- demo feed server, serving a one-minute MP3 so that the time can be seen to advance
coproc SERVER { exec "$server_bin" --port 0 --mp3 "$mp3" 2>"$work/server.log"; }
pids+=($SERVER_PID)
line=
read -r -t 10 -u "${SERVER[0]}" line
[[ $line =~ ^PORT\ ([0-9]+)$ ]] || fail "the demo feed server did not start"
port=${BASH_REMATCH[1]}

mkdir -p "$work/app" "$work/downloads"
cp "$morvane_bin" "$work/app/morvane"
ini=$work/app/morvane.ini
cat >"$ini" <<EOF
[RSS]
URL=http://127.0.0.1:$port/program/rss.php?pgNo=1
Format=http://127.0.0.1:$port/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3
[MP3]
SavePath=$work/downloads/
PlayAfterDown=1
EOF

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/config" \
  "$work/app/morvane" >"$work/morvane.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
win=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$app_pid" --name '^Morvane v2 - ver\. ' 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no main window within 20 s"

timeout 90 /usr/bin/python3 "$here/a11y_run.py" "$app_pid" "$work/downloads" keyboard.mp3 \
  "$(stat -c %s "$mp3")" "$out/a11y_focus.png" 2>"$work/a11y_run.log" || fail "the accessibility run failed"

wait_for 15 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "still running after Yes"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
cmp -s "$mp3" "$work/downloads/keyboard.mp3" || fail "the downloaded file differs from the served one"
grep -qE "^SavePath=$work/downloads/?\r?$" "$ini" || fail "settings file: $(cat "$ini")"
echo "quit after the confirmation, exit code 0; the file is the served one"
echo "PASS"
