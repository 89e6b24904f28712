#!/usr/bin/env bash
# The real binary as a screen reader and a keyboard-only user meet it: Xvfb, openbox, a private
# D-Bus session with its own accessibility bus, the demo feed server. a11y_run.py reads the
# controls over AT-SPI and drives them with xdotool key presses (and a screen reader's Toggle on
# an options box); this script checks the downloaded file, the exit code and the settings file
# after the confirmed quit.
# usage: a11y_test.sh MORVANE DEMO_FEED_SERVER MP3 OUT_DIR
# Exit 77 (skipped) only when Xvfb is missing.
set -uo pipefail

morvane_bin=${1:?morvane executable}
server_bin=${2:?demo_feed_server executable}
mp3=${3:?the MP3 the server serves}
out=${4:?output folder}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/desktop_session.sh"

need_tools gdbus
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || fail "$launcher is missing (at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "/usr/bin/python3 lacks pyatspi"
rm -f "$out"/failure.png "$out"/a11y_focus.png
# A session bus of our own, so the accessibility bus and the program's names are ours alone.
start_session_bus
start_desktop

# --- the accessibility bus, up before the program so that Qt finds it at start
"$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
a11y_up() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
}
wait_for 10 a11y_up || fail "the accessibility bus did not start"

# --- demo feed server, serving a one-minute MP3 so that the time can be seen to advance
start_feed_server --mp3 "$mp3"

mkdir -p "$work/downloads"
install_app <<<"$(printf '[MP3]\nSavePath=%s/\nPlayAfterDown=1' "$work/downloads")"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/config" launch_app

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
